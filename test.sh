#!/usr/bin/env bash
# Configures and builds when needed, then runs every test.
set -euo pipefail
cd "$(dirname "$0")"

source .ci/packages.sh
tarvo2_install_packages

BUILD_DIR=${BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
