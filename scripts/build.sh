#!/usr/bin/env bash
# Configures and builds the whole tree into ./build (or $KORVALIN_BUILD_DIR).
# KORVALIN_SANITIZE=1 makes it a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALIN_BUILD_DIR:-$top/build}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIN_SANITIZE=OFF)
if [ "${KORVALIN_SANITIZE:-0}" = 1 ]; then
    options=(-DCMAKE_BUILD_TYPE=Debug -DKORVALIN_SANITIZE=ON)
fi
cmake -S "$top" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" -- -j"$(nproc)"
