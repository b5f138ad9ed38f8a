#!/usr/bin/env bash
# The tool's start-up (its program's, finding no other instance) on a
# virtual display whose system tray is trayer's: it writes its "App:" log
# line within 10 s and keeps running; then it is ended by its process id.
# Its log and settings go to a folder of this test's own.
#   traystart_test.sh ADMIN_PROGRAM
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 ADMIN_PROGRAM" >&2; exit 2; }

if [ -z "${TRAYSTART_ON_DISPLAY:-}" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/admin-tray.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/tmp" "$work/config"
    TRAYSTART_ON_DISPLAY=1 TMPDIR=$work/tmp XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
    exit
fi

admin=$1
tray_pid=
admin_pid=
cleanup() {
    local pid
    for pid in $admin_pid $tray_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

trayer --edge bottom --align right --widthtype request --height 24 >/dev/null 2>&1 &
tray_pid=$!
for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")' && break
    sleep 0.1
done
xwininfo -root -tree | grep -q '("panel" "trayer")' || { echo "trayer did not start" >&2; exit 1; }

"$admin" >"$TMPDIR/admin.out" 2>&1 &
admin_pid=$!
log="$TMPDIR/kvadmin-$(date +%Y-%m-%d)-pid$admin_pid.log"
for _ in $(seq 100); do
    grep -q '^INFO: .* - App: Korvalin-Admin 2\.2\.7$' "$log" 2>/dev/null && break
    kill -0 "$admin_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q '^INFO: .* - App: Korvalin-Admin 2\.2\.7$' "$log" 2>/dev/null; then
    echo "No \"App:\" line in $log within 10 s; the program said:" >&2
    cat "$TMPDIR/admin.out" >&2
    exit 1
fi
sleep 1
if ! kill -0 "$admin_pid" 2>/dev/null; then
    echo "The program ended on its own:" >&2
    cat "$TMPDIR/admin.out" >&2
    exit 1
fi
echo "admin (pid $admin_pid) runs in the tray; its log:"
cat "$log"
