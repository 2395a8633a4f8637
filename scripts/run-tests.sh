#!/usr/bin/env bash
# Runs ctest with the services tests need, each started inside this run's sandbox: a
# fresh home and XDG folders, an Xvfb display with openbox, a private D-Bus session and
# an unlocked gnome-keyring. The user's own home, bus and display are never reached.
# Extra arguments go to ctest (e.g. -R TestName, -L keyring).
set -euo pipefail

build=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Each run's sandbox is a folder of the build tree named by the run's process. The
# runtime folder, which holds the sockets, is made in the system's temporary folder,
# where socket addresses stay short, and the sandbox names it.
sandboxes="$build/test-sandboxes"

# Ends the processes that serve the runtime folder $1 (the displays, the bus,
# what the bus started, the keyring), all but this shell, and waits until they are gone.
end_served() {
    local runtime=$1 pid served=()
    for pid in $(grep -lxzF "XDG_RUNTIME_DIR=$runtime" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [ "$pid" != "$$" ] || continue
        served+=("$pid")
    done
    [ ${#served[@]} -gt 0 ] || return 0
    kill "${served[@]}" 2>/dev/null || true
    for _ in $(seq 1 50); do
        local left=0
        for pid in "${served[@]}"; do
            # One of this shell's own children stays a zombie until the shell reaps it.
            case "$(ps -o stat= -p "$pid" 2>/dev/null)" in "" | Z*) ;; *) left=1 ;; esac
        done
        [ "$left" -eq 1 ] || return 0
        sleep 0.1
    done
    kill -KILL "${served[@]}" 2>/dev/null || true
}

# Removes a sandbox and its runtime folder, once nothing serves them.
remove_sandbox() {
    local sandbox=$1 runtime
    runtime=$(readlink "$sandbox/runtime" 2>/dev/null || true)
    if [[ "$runtime" == */tovarine-test-runtime.* ]] && [ -d "$runtime" ] && [ -O "$runtime" ]; then
        end_served "$runtime"
        rm -rf "$runtime"
    fi
    rm -rf "$sandbox"
}

# A run that was killed could not clean up: its sandbox goes now, with whatever still
# serves it.
mkdir -p "$sandboxes"
for old in "$sandboxes"/*; do
    [ -d "$old" ] || continue
    owner=${old##*/}
    if [ "$owner" != "$$" ] && [[ "$owner" =~ ^[0-9]+$ ]] && [ -e "/proc/$owner" ]; then continue; fi
    remove_sandbox "$old"
done

sandbox="$sandboxes/$$"
mkdir -m 0700 "$sandbox"
trap 'remove_sandbox "$sandbox"' EXIT
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tovarine-test-runtime.XXXXXX")
ln -s "$runtime" "$sandbox/runtime"
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Tests see a fresh home and private XDG folders, never the user's own; so does every
# service started below, and what those start in turn. Nothing reaches the user's own
# session either.
export HOME="$sandbox/home"
export XDG_RUNTIME_DIR="$runtime"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
mkdir -p "$HOME" "$XDG_DATA_HOME/keyrings" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

# An X display for tests labelled x11; first, so that the services the bus starts see it.
exec 3>"$sandbox/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$sandbox/xvfb.log" 2>&1 &
for _ in $(seq 1 100); do
    [ -s "$sandbox/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(head -n1 "$sandbox/display")"

# The private D-Bus session.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=1 \
    >"$sandbox/bus" 2>"$sandbox/dbus.log" &
for _ in $(seq 1 100); do
    [ -s "$sandbox/bus" ] && break
    sleep 0.1
done
if [ ! -s "$sandbox/bus" ]; then
    echo "run-tests: the D-Bus session did not start:" >&2
    cat "$sandbox/dbus.log" >&2
    exit 1
fi
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$sandbox/bus")"

# A non-empty password makes the daemon create and unlock the login keyring,
# so the default collection works without a prompt. Tests that lock the
# collection unlock it again with the same throwaway password.
export TOVARINE_TEST_KEYRING_PASSWORD='tovarine-test-password'
printf 'login' > "$XDG_DATA_HOME/keyrings/default"
eval "$(printf '%s' "$TOVARINE_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true

openbox >"$sandbox/openbox.log" 2>&1 &
# Tests hold it stopped to play a window manager left behind by a busy machine.
export TOVARINE_TEST_WM_PID=$!

# A second display whose server offers no XTEST, for the permission checks' other
# answer. On this Xvfb the switch takes RECORD away as well.
exec 4>"$sandbox/display-no-xtest"
Xvfb -displayfd 4 -screen 0 640x480x24 -nolisten tcp -extension XTEST >"$sandbox/xvfb-no-xtest.log" 2>&1 &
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
