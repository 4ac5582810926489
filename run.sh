#!/usr/bin/env bash
# Installs what the build needs, then configures and builds everything.
set -euo pipefail
cd "$(dirname "$0")"

source .ci/packages.sh
tarvo2_install_packages

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"

artefacts="$BUILD_DIR/Tarvo2_artefacts/Release"
echo
echo "VST 2.4 plug-in:    $(realpath "$artefacts/VST/libTarvo2.so")"
echo "Standalone program: $(realpath "$artefacts/Standalone/Tarvo2")"

# The main job: start the program. It needs a display; without one, say how to start it.
program=$(realpath "$artefacts/Standalone/Tarvo2")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo
    echo "No display: the program was not started. On a desktop session start it with"
    echo "    $program"
    echo "It plays on ALSA, or on JACK when a JACK server runs (start jackd first)."
    echo "Without a display or sound card, as the tests do:"
    echo "    jackd -r -d dummy -r 48000 -p 512 &"
    echo "    xvfb-run -a $program"
    exit 0
fi
echo "Starting $program"
exec "$program"
