# shellcheck shell=bash
# Sourced by the run scripts: runs a demo driver where there is no display.
# run_headless WHAT PROGRAM OUTPUT SECONDS runs PROGRAM on a virtual display
# with its pictures going to OUTPUT; the driver gives up after SECONDS and is
# stopped if it is still running a minute later. Returns the driver's exit
# status, having said why when it did not finish.
run_headless() {
    local what=$1 program=$2 output=$3 seconds=$4 status=0
    local limit=$((seconds + 60))
    timeout --kill-after=10 "$limit" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$program" --output "$output" --timeout "$seconds" ||
        status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        echo "$what had not ended after $limit s and was stopped." >&2
    elif [ "$status" -ne 0 ]; then
        echo "$what did not finish (exit status $status)." >&2
    fi
    return "$status"
}
