#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${KORVALIN_BUILD_DIR:-$top/build}
if [ -x "$build/bin/korvalin" ]; then
    exec "$build/bin/korvalin" "$@"
fi
echo
echo "Built into $build. The main window is not part of this build yet; what runs so far:"
echo "  the tests:              scripts/test.sh"
[ -x "$build/bin/kvsim" ] && echo "  the instrument simulator: $build/bin/kvsim --help"
exit 0
