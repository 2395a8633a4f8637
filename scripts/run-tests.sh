#!/usr/bin/env bash
# Runs ctest inside the private D-Bus session that test.sh opened. Starts an
# unlocked gnome-keyring and an Xvfb display with openbox, then cleans them up.
# Extra arguments go to ctest (e.g. -R TestName, -L keyring).
set -euo pipefail

build="$1"
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tovarine-test.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # The keyring daemon daemonizes itself; end the one that serves this sandbox.
    for pid in $(pgrep -u "$(id -u)" gnome-keyring-d 2>/dev/null); do
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$sandbox"
}
trap cleanup EXIT

# Tests see a fresh home and private XDG folders, never the user's own.
export HOME="$sandbox/home"
export XDG_RUNTIME_DIR="$sandbox/runtime"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_DATA_HOME/keyrings" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

# A non-empty password makes the daemon create and unlock the login keyring,
# so the default collection works without a prompt. Tests that lock the
# collection unlock it again with the same throwaway password.
export TOVARINE_TEST_KEYRING_PASSWORD='tovarine-test-password'
printf 'login' > "$XDG_DATA_HOME/keyrings/default"
eval "$(printf '%s' "$TOVARINE_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

# An X display for tests labelled x11.
exec 3>"$sandbox/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$sandbox/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$sandbox/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$sandbox/display")"
openbox >"$sandbox/openbox.log" 2>&1 &
pids+=($!)
# Tests hold it stopped to play a window manager left behind by a busy machine.
export TOVARINE_TEST_WM_PID=$!

# A second display whose server offers no XTEST, for the permission checks' other
# answer. On this Xvfb the switch takes RECORD away as well.
exec 4>"$sandbox/display-no-xtest"
Xvfb -displayfd 4 -screen 0 640x480x24 -nolisten tcp -extension XTEST >"$sandbox/xvfb-no-xtest.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$sandbox/display-no-xtest" ] && break
    sleep 0.1
done
export TOVARINE_TEST_DISPLAY_NO_XTEST=":$(head -n1 "$sandbox/display-no-xtest")"

# intercept_tls_get_addr=0: this compiler's leak checker takes a dynamic TLS block that happens
# to start 16 bytes into a page for an older C library's block and reads a size from before it,
# then crashes at exit scanning that range ("Tracer caught signal 11"); where the blocks land
# moves with any change to the heap. Static TLS, which holds this project's thread-locals, is
# still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=$root/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
