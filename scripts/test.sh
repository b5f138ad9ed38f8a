#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
# Tests that need PostgreSQL get a throw-away server through a ctest fixture.
# KORVALIN_SANITIZE=1 builds and runs the same tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (use its own KORVALIN_BUILD_DIR); a sanitizer
# report fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALIN_BUILD_DIR:-$top/build}
# Absolute, so that the clean-up below finds the server from inside $build.
case $build in
    /*) ;;
    *) build=$PWD/$build ;;
esac
export KORVALIN_BUILD_DIR=$build
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
cd "$build"

# The sanitizers write their reports here (tests/CMakeLists.txt), from child
# processes too; any report fails the run.
reports=$build/sanitizer-reports
[ ! -d "$reports" ] || find "$reports" -mindepth 1 -delete

# ctest's fixtures stop the servers; an interrupted run leaves them to this
# trap, which first ends ctest and the tests it runs (a process group of
# their own), so that no server start goes on behind the stop.
ctestPid=
cleanUp() {
    if [ -n "$ctestPid" ]; then
        kill -TERM -- -"$ctestPid" 2>/dev/null || true
        wait "$ctestPid" 2>/dev/null || true
    fi
    local server
    for server in "$build"/pgtest*; do
        [ ! -d "$server" ] || "$top/scripts/pg-test-server.sh" stop "$server" || true
    done
}
trap cleanUp EXIT
trap 'exit 130' INT TERM
# In the background, so that a signal is handled at once and not after ctest.
setsid ctest --output-on-failure -j"$(nproc)" "$@" &
ctestPid=$!
status=0
wait "$ctestPid" || status=$?
ctestPid=

if [ -d "$reports" ] && [ -n "$(ls -A "$reports")" ]; then
    for report in "$reports"/*; do
        echo "== Sanitizer report $report"
        cat "$report"
    done
    echo "Sanitizer reports found: the run fails." >&2
    [ "$status" -ne 0 ] || status=1
fi

# Tests run as root write and remove files by path; one that took a device
# for a plain file would break every later run on this machine.
for device in /dev/null /dev/full /dev/zero; do
    if [ ! -c "$device" ]; then
        echo "$device is no longer a character device after the tests: the run fails." >&2
        [ "$status" -ne 0 ] || status=1
    fi
done
exit "$status"
