#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
# Tests that need PostgreSQL get a throw-away server through a ctest fixture.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVALIN_BUILD_DIR:-$top/build}
cd "$build"
# ctest's fixture stops the server; an interrupted run leaves it to this trap.
trap '"$top/scripts/pg-test-server.sh" stop "$build/pgtest" || true' EXIT
trap 'exit 130' INT TERM
ctest --output-on-failure -j"$(nproc)" "$@"
