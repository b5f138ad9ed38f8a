#!/usr/bin/env bash
# Installs what is missing, builds, and starts the management tool on a
# throw-away PostgreSQL server (scripts/pg-test-server.sh) with a settings
# store of its own that names the server. It prints where the server is, the
# first administrator's login and password (to be changed at the first
# sign-in) and the superuser's password. The server goes when the tool ends.
# The tool lives in the system tray: it needs a desktop with one. Without a
# display the driver admindriver signs in to the tool's window on a virtual
# display as that administrator, leaves a picture of each page and the tool's
# log in build/admin-demo, which stays, and prints where they are; it gives up
# after KORVALIN_DEMO_SECONDS (120) seconds and is stopped if it has not ended
# a minute later. Arguments go to admin.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" admin admindriver korvalinhelp
build=${KORVALIN_BUILD_DIR:-$top/build}
bin=$build/bin

work=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-admin.XXXXXX")
# The server's own user (as root: "postgres") must reach its folder.
chmod 711 "$work"
server=$work/server
# The tool reads the internal role's password from "kvcfg.ini" beside it; the
# throw-away server's goes there while the tool runs, and what was there before
# comes back afterwards.
config=$bin/kvcfg.ini
saved=$work/kvcfg.ini.saved
cleanup() {
    if [ -e "$saved" ]; then mv -f "$saved" "$config"; else rm -f "$config"; fi
    "$top/scripts/pg-test-server.sh" stop "$server" || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ ! -e "$config" ] || cp -p "$config" "$saved"
"$top/scripts/pg-test-server.sh" start "$server" >/dev/null
# shellcheck source=/dev/null
. "$server/server.env"
rm -f "$config"
(umask 077 && printf '[Database]\nSystemPassword=%s\n' "$KORVALIN_PG_SYSTEMPASSWORD" >"$config")
cat <<INFO
Throw-away database server: $KORVALIN_PG_HOST, port $KORVALIN_PG_PORT (database $KORVALIN_PG_DATABASE)
First administrator: $KORVALIN_PG_ADMINLOGIN, password $KORVALIN_PG_ADMINPASSWORD (to be changed at the first sign-in)
Superuser: $KORVALIN_PG_SUPERUSER, password $KORVALIN_PG_SUPERPASSWORD
The server and everything in it go when the tool ends.
INFO

# A settings store of the tool's own, naming the server for the sign-in.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Vaskerundorlemquistabylon"
cat >"$XDG_CONFIG_HOME/Vaskerundorlemquistabylon/Korvalin2.conf" <<SETTINGS
[Database]
Server%20IP%20address=$KORVALIN_PG_HOST
Server%20Port%20Number=$KORVALIN_PG_PORT
SETTINGS

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "$bin/admin" "$@"
    exit
fi

output=$build/admin-demo
rm -rf "$output"
mkdir -p "$output"
echo "No display: signing in to the tool on a virtual display and grabbing its pages into $output"
# The tool's log goes beside the pictures, which stay when the server goes;
# a runtime folder that Qt would otherwise make there goes with the server.
export TMPDIR=$output KORVALIN_PG_ADMINLOGIN KORVALIN_PG_ADMINPASSWORD
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
# shellcheck source=headless.sh
. "$top/scripts/headless.sh"
status=0
run_headless "The tool's driver" "$bin/admindriver" "$output" "${KORVALIN_DEMO_SECONDS:-120}" || status=$?
for log in "$output"/kvadmin-*.log; do
    [ -e "$log" ] || { echo "The tool wrote no log."; break; }
    echo "Its log, $log:"
    cat "$log"
done
exit "$status"
