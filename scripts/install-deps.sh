#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking need.
# Packages already present are skipped, so a warm machine pays nothing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libxkbcommon-dev
    qt6-image-formats-plugins libqt6svg6 fonts-dejavu-core
    libsqlite3-dev sqlite3 libssl-dev libicu-dev
    libsecret-1-dev libglib2.0-dev
    libx11-dev libxcb1-dev libxcb-xfixes0-dev libxcb-res0-dev libxtst-dev libxi-dev libxext-dev libgtk-3-dev libpango1.0-dev
    libplist-dev libbenchmark-dev clang-format
    xvfb xauth openbox trayer x11-utils x11-xkb-utils xkb-data procps xterm xfce4-terminal qterminal
    gnome-terminal konsole mate-terminal stterm rxvt-unicode lxterminal terminator kitty tilix alacritty
    libglib2.0-bin
    dbus dbus-x11 gnome-keyring
    tzdata ca-certificates
    xclip
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
