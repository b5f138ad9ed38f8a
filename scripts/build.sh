#!/usr/bin/env bash
# Configures and builds into ./build (or $KORVALIN_BUILD_DIR): the whole tree,
# or only the targets named as arguments (and what they need).
# KORVALIN_SANITIZE=1 makes it a Debug build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALIN_BUILD_DIR:-$top/build}
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIN_SANITIZE=OFF)
if [ "${KORVALIN_SANITIZE:-0}" = 1 ]; then
    options=(-DCMAKE_BUILD_TYPE=Debug -DKORVALIN_SANITIZE=ON)
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake -S "$top" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" "${targets[@]}" -- -j"$(nproc)"
