#!/usr/bin/env bash
# Installs what is missing, builds, and times raw data files through the
# library against psql's \lo_import and \lo_export as the server's superuser
# on a throw-away server.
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
server=$build/pgbench
trap '"$top/scripts/pg-test-server.sh" stop "$server" || true' EXIT
trap 'exit 130' INT TERM
"$top/scripts/pg-test-server.sh" start "$server" >/dev/null
KORVALIN_PG_ENV=$server/server.env "$build/bench/rawdatabench"
