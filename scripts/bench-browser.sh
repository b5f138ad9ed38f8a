#!/usr/bin/env bash
# Installs what is missing, builds, and times the data browser over 10,000 to
# 300,000 documents against psql running the same statements and a plain Qt
# proxy over the same rows, on a throw-away server of its own; prints the
# median ratios of paired rounds with their ranges, and the peak memory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALIN_BUILD_DIR:-$top/build}
# Absolute, so that the clean-up below finds the server wherever it runs.
case $build in
    /*) ;;
    *) build=$PWD/$build ;;
esac
export KORVALIN_BUILD_DIR=$build
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
server=$build/pgbrowserbench
trap '"$top/scripts/pg-test-server.sh" stop "$server" || true' EXIT
trap 'exit 130' INT TERM
"$top/scripts/pg-test-server.sh" start "$server" >/dev/null
KORVALIN_PG_ENV=$server/server.env QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
    "$build/bench/browserbench/browserbench"
