#!/usr/bin/env bash
# Runs Tovarine: installs what is missing, builds a Release in its own folder and
# starts the app on the user's own store. When Tovarine already runs, the new start
# hands over to it (the running one reopens) and ends.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${TOVARINE_RUN_BUILD_DIR:-$root/build-release}"

bash "$root/scripts/install-deps.sh"

if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVARINE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"${TOVARINE_BUILD_JOBS:-$(nproc)}" --target Tovarine

program="$build/Tovarine/Tovarine"
log="$build/tovarine.log"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2
    exit 1
fi

# A start while Tovarine runs hands over to the running copy and ends at once; say so
# rather than guessing from how long the new process lives.
running=$(pgrep -u "$(id -u)" -x Tovarine | head -n1 || true)
if [ -n "$running" ]; then
    status=0
    "$program" "$@" >/dev/null 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        echo "run: Tovarine already runs (pid $running); it was asked to show or hide the studio"
        exit 0
    fi
    echo "run: Tovarine already runs (pid $running), and the hand-over to it failed (status $status)" >&2
    exit "$status"
fi

# The app logs to the system log; TOVARINE_STDERR_LOGS=1 copies each line to standard
# error too, which goes to the log file here (private: lines may name applications).
umask 077
: >>"$log"
TOVARINE_STDERR_LOGS=1 nohup "$program" "$@" >>"$log" 2>&1 &
pid=$!
# A start that fails (no store, another copy holding it) ends within a few seconds.
for _ in $(seq 1 30); do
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
    echo "run: Tovarine was already running; it was asked to show or hide the studio"
    exit 0
fi
echo "run: Tovarine ended with status $status; the end of $log:" >&2
tail -n 20 "$log" >&2
exit "$status"
