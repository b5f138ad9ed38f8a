#!/usr/bin/env bash
# Installs what is missing, builds the programs it starts, and starts the
# main program stand-alone with the instrument simulator on a pseudo-terminal.
# With a display the user drives it; without one a scripted melt runs under
# xvfb-run and its screenshots and saved run are printed. The scripted melt
# gives up after KORVALIN_DEMO_SECONDS (240) seconds, and is stopped if it
# has not ended a minute later; it refuses to run in database mode (a
# "kvcfg.ini" beside the programs that turns it on). Arguments go to korvalin.
#
# "run.sh admin" starts the management tool instead, on a throw-away
# database server that goes when the tool ends (scripts/run-admin.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = admin ]; then
    shift
    exec "$top/scripts/run-admin.sh" "$@"
fi
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" korvalin meltdriver kvsim korvalinhelp
build=${KORVALIN_BUILD_DIR:-$top/build}
bin=$build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-run.XXXXXX")
port=$work/kalvetor
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_simulator() {
    "$bin/kvsim" --pty --link "$port" --time-scale "$1" >"$work/kvsim.log" 2>&1 &
    sim_pid=$!
    for _ in $(seq 50); do
        [ -e "$port" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "The instrument simulator did not start:" >&2
    cat "$work/kvsim.log" >&2
    exit 1
}

# The connection dialog's port search probes the simulator's terminal too.
export KORVALIN_SERIAL_PORTS=$port

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # A 10-minute melt takes 20 seconds.
    start_simulator 30
    echo "Simulated instrument on $port"
    "$bin/korvalin" "$@"
else
    # A 10-minute melt takes 5 seconds.
    start_simulator 120
    output=$build/melt-demo
    rm -rf "$output"
    echo "No display: running a scripted melt under xvfb-run into $output"
    # shellcheck source=headless.sh
    . "$top/scripts/headless.sh"
    status=0
    run_headless "The scripted melt" "$bin/meltdriver" "$output" "${KORVALIN_DEMO_SECONDS:-240}" || status=$?
    exit "$status"
fi
