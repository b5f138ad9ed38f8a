#!/usr/bin/env bash
# Installs what is missing, builds, and times the melt and temperature plots'
# redraw and live refresh at 1 to 67 hours of samples against plain QPainter
# drawing of the same work; prints the median ratios of paired rounds with
# their ranges. Arguments go to the benchmark (--save-images DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${KORVALIN_BUILD_DIR:-$top/build}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/plotbench" "$@"
