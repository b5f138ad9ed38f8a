#!/usr/bin/env bash
# Installs what is missing, builds, and times the export of 10,000 to 300,000
# measurements to CSV and XML through the exporter, with each export's peak
# memory, against psql's \copy of the same query, on a throw-away server;
# prints the median ratios of paired rounds with their ranges.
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
server=$build/pgbench-export
trap '"$top/scripts/pg-test-server.sh" stop "$server" || true' EXIT
trap 'exit 130' INT TERM
"$top/scripts/pg-test-server.sh" start "$server" >/dev/null
KORVALIN_PG_ENV=$server/server.env "$build/bench/exportbench/exportbench"
