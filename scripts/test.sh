#!/usr/bin/env bash
# The test command: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test with the services tests need
# (a private D-Bus session with an unlocked keyring, an Xvfb display with openbox),
# which scripts/run-tests.sh starts in a home of their own.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${TOVARINE_BUILD_DIR:-$root/build-test}"

bash "$root/scripts/install-deps.sh" test
bash "$root/scripts/check-format.sh"

if command -v ccache >/dev/null 2>&1; then
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DTOVARINE_SANITIZE=address,undefined \
    -DTOVARINE_WERROR="$werror"
cmake --build "$build" -j"$(nproc)"

exec bash "$root/scripts/run-tests.sh" "$build" "$@"
