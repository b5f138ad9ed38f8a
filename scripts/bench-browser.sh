#!/usr/bin/env bash
# Installs what is missing, builds, and times the data browser's models over
# 100,000 documents on a throw-away server of its own.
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
