#!/usr/bin/env bash
# Installs what building, running and testing Korvalin needs on Debian 12,
# and nothing that is already there (naming an installed package upgrades it).
set -euo pipefail

packages=(
    build-essential cmake ninja-build lld
    qtbase5-dev libqt5serialport5-dev libqt5sql5-psql libqwt-qt5-dev libqt5svg5-dev
    qttools5-dev qttools5-dev-tools qt5-assistant
    libpq-dev postgresql
    poppler-utils xvfb xauth trayer x11-utils fonts-dejavu-core python3
    # a CJK fallback font, as labs in Asia have: the report tests run with and without it
    fonts-droid-fallback
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run this script as root, or install them with apt-get." >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# A package that apt does not know yet means the lists are missing or stale.
for p in "${missing[@]}"; do
    if ! apt-cache show "$p" >/dev/null 2>&1; then
        apt-get update -qq
        break
    fi
done
apt-get install -y -qq --no-install-recommends "${missing[@]}"
