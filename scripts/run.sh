#!/usr/bin/env bash
# Runs Tovarine: installs what is missing, builds a Release in its own folder and
# starts the app on the user's own store. When Tovarine already runs, the new start
# hands over to it (the running one shows or hides the studio) and ends.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${TOVARINE_RUN_BUILD_DIR:-$root/build-release}"

# Before anything is installed or built: without a desktop there is nothing to show.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
    exit 1
fi

bash "$root/scripts/install-deps.sh" run

if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARINE_BUILD_TESTS=OFF -DTOVARINE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"${TOVARINE_BUILD_JOBS:-$(nproc)}" --target Tovarine

program="$build/Tovarine/Tovarine"
log="$build/tovarine.log"

# The running copy a new start hands over to: one of this user's that shares this
# session's private folder, where the app keeps its hand-over socket (under
# XDG_RUNTIME_DIR). Copies of other sessions, such as one on a test display, take no
# hand-over: a start beside them is a start of its own.
running_copy() {
    local pid
    for pid in $(pgrep -u "$(id -u)" -x Tovarine || true); do
        if [ "$({ tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | sed -n 's/^XDG_RUNTIME_DIR=//p')" = \
            "${XDG_RUNTIME_DIR:-}" ]; then
            echo "$pid"
            return
        fi
    done
}
running=$(running_copy)

# The app logs to the system log; TOVARINE_STDERR_LOGS=1 copies each line to standard
# error too, which goes to the log file here. The file is private (lines may name
# applications); the app keeps the user's own umask for the files it saves.
(umask 077 && : >>"$log")
chmod 600 "$log"
TOVARINE_STDERR_LOGS=1 nohup "$program" "$@" >>"$log" 2>&1 &
pid=$!
# A hand-over ends once the running copy answered, which can take half a minute when
# other starts queue before it; a start of its own that fails ends within a few seconds.
if [ -n "$running" ]; then tenths=400; else tenths=30; fi
for _ in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    disown "$pid"
    echo "run: Tovarine started (pid $pid); it logs to the system log (journalctl -t com.hollbeck.tovarine) and to $log"
    exit 0
fi
status=0
wait "$pid" || status=$?
if [ "$status" -eq 0 ]; then
    echo "run: Tovarine already runs${running:+ (pid $running)}; it was asked to show or hide the studio"
    exit 0
fi
echo "run: Tovarine ended with status $status; the end of $log:" >&2
tail -n 20 "$log" >&2
exit "$status"
