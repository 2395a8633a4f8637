#!/usr/bin/env bash
# Installs the Debian 12 packages a command needs:
#   install-deps.sh run    what building and running the app needs (scripts/run.sh)
#   install-deps.sh test   that, and what the tests, the format check and the benchmarks
#                          drive (scripts/test.sh)
# Packages already present are skipped, so a warm machine pays nothing. With --list after
# the command the packages are printed, one a line, instead (tests/PackageLists.cmake reads
# them so).
set -euo pipefail

# Building the app and running it on a desktop: the compilers, Qt 6 with its image and SVG
# readers, SQLite, OpenSSL, ICU, libsecret, GLib, Pango, the X11 libraries, a font, and
# pgrep for run.sh's hand-over.
run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libxkbcommon-dev
    qt6-image-formats-plugins libqt6svg6 fonts-dejavu-core
    libsqlite3-dev libssl-dev libicu-dev
    libsecret-1-dev libglib2.0-dev libpango1.0-dev
    libx11-dev libxcb1-dev libxcb-xfixes0-dev libxcb-res0-dev libxtst-dev libxi-dev libxext-dev
    libplist-dev
    procps
)

# On top of those for the tests: the format check, the benchmark library, the GTK editor
# they type into, the X display with its window manager and tray, the session bus with its
# keyring, and the terminals and editors the paste tests paste into.
test_packages=(
    git clang-format libbenchmark-dev libxfixes-dev libgtk-3-dev sqlite3
    xvfb xauth openbox trayer x11-utils x11-xkb-utils xkb-data xclip
    dbus dbus-x11 gnome-keyring libglib2.0-bin
    tzdata ca-certificates
    xterm xfce4-terminal qterminal gnome-terminal konsole mate-terminal stterm rxvt-unicode lxterminal
    terminator kitty tilix alacritty
    geany mousepad
)

usage() {
    echo "usage: install-deps.sh run|test [--list]" >&2
    exit 2
}

case "${1:-}" in
run) packages=("${run_packages[@]}") ;;
test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
*) usage ;;
esac
case "${2:-}" in
"") ;;
--list)
    printf '%s\n' "${packages[@]}"
    exit 0
    ;;
*) usage ;;
esac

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
