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
