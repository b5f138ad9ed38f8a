#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
# Tests that need PostgreSQL get a throw-away server through a ctest fixture.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVALIN_BUILD_DIR:-$top/build}
cd "$build"
exec ctest --output-on-failure -j"$(nproc)" "$@"
