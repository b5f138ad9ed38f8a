#!/usr/bin/env bash
# Installs what is missing, builds, and times backup and restore of about
# 1 GB of raw data through the management tool's maintenance page: the backup
# against the same client commands by hand, the restore against pg_restore
# into a fresh database, on a throw-away server; prints the median ratios of
# paired rounds with their ranges.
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
server=$build/pgbackupbench
trap '"$top/scripts/pg-test-server.sh" stop "$server" || true' EXIT
trap 'exit 130' INT TERM
"$top/scripts/pg-test-server.sh" start "$server" >/dev/null
KORVALIN_PG_ENV=$server/server.env QT_QPA_PLATFORM=offscreen "$build/bench/backupbench/backupbench"
