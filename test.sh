#!/usr/bin/env bash
# Configures and builds when needed, then runs every test.
set -euo pipefail
cd "$(dirname "$0")"

source .ci/packages.sh
tarvo2_install_packages

# Tests without an X server of their own must not reach another test's: with DISPLAY unset,
# JUCE opens display :0, often a with_xvfb.sh server that goes away in the middle of the test.
export DISPLAY=${DISPLAY:-:none}

BUILD_DIR=${BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout 900

# The 32-bit x86 plug-in (cmake/i386.cmake) beside it: the engine, processor, core and host
# tests built 32-bit, and its output against the build above. The editor, browser and
# standalone tests run in the build above only.
BUILD_DIR_I386=${BUILD_DIR_I386:-$BUILD_DIR-i386}
if [[ ! -f "$BUILD_DIR_I386/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR_I386" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO2_ARCH=i386 \
        -DTARVO2_BUILD_GUI_TESTS=OFF -DTARVO2_BUILD_TOOLS=OFF \
        -DTARVO2_REFERENCE_BUILD="$(cd "$BUILD_DIR" && pwd)"
fi
cmake --build "$BUILD_DIR_I386" -j "$(nproc)"

# Where the kernel cannot start i386 programs, they run under QEMU's user-mode emulator (see
# cmake/i386.cmake), 20 to 40 times slower: there the longest audio renders, nine tests of 40 s
# to 9 min each under the emulator and half the 32-bit run's time, are left to the x86-64 run
# above. They carry the label long_audio (cmake/LongAudioTests.cmake, where CTest stops if one
# of them does not exist). Their 32-bit arithmetic is still checked:
# Arch32.FactoryProgramsSoundAsInTheX86_64Build renders every factory program in the 32-bit
# build and compares it with the x86-64 output.
i386_left_out=(-E 'InHost\.')
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    echo "32-bit tests under QEMU: these (label long_audio) run in the x86-64 build only:"
    long_audio=$(ctest --test-dir "$BUILD_DIR_I386" -N -L long_audio | grep 'Test *#' || true)
    if [[ -z $long_audio ]]; then
        echo "no test carries the label long_audio"
        exit 1
    fi
    echo "$long_audio"
    i386_left_out+=(-LE long_audio)
fi
ctest --test-dir "$BUILD_DIR_I386" --output-on-failure -j "$(nproc)" "${i386_left_out[@]}"
# The editor driven with the pointer and keys in the 32-bit host is many times slower under the
# emulator: those tests run after the others, two at a time, so their timing holds.
ctest --test-dir "$BUILD_DIR_I386" --output-on-failure -j 2 --timeout 600 -R 'InHost\.'

# The Windows deliverables (cmake/windows/): the VST plug-in for x86-64 and 32-bit x86 Windows
# and the standalone program, cross-built with mingw-w64 from the same sources, with the static
# libpng and libjpeg-turbo that tools/windeps.sh builds from Debian's source packages; then
# tested under Wine (tests/win/run.sh). Only what those tests need is built. The two builds
# share the machine's cores. Where the kernel cannot start i386 programs, run.sh runs the 32-bit
# checks under Wine in an emulated VM (tests/win/vm/): Debian's kernel for it is fetched into
# build-win32/vm-kernel, and its initramfs made, while the builds run.
WINDEPS_DIR=${WINDEPS_DIR:-$BUILD_DIR-windeps}
tools/windeps.sh "$WINDEPS_DIR" x86_64-w64-mingw32 i686-w64-mingw32
windeps_dir=$(cd "$WINDEPS_DIR" && pwd)
vm_pid=""
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    tests/win/vm/prepare.sh "$BUILD_DIR-win32/vm-kernel" &
    vm_pid=$!
fi
win_jobs=$(( ($(nproc) + 1) / 2 ))
pids=()
for arch in win64 win32; do
    dir="$BUILD_DIR-$arch"
    (
        if [[ ! -f "$dir/build.ninja" ]]; then
            mkdir -p "$dir"
            cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO2_ARCH="$arch" \
                -DTARVO2_WINDEPS_DIR="$windeps_dir" >"$dir/configure.log" 2>&1 \
                || { cat "$dir/configure.log"; exit 1; }
        fi
        cmake --build "$dir" -j "$win_jobs" --target tarvo2_windows
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid"
done
# When this failed, run.sh tries again and reports it as a failed check.
if [[ -n $vm_pid ]] && ! wait "$vm_pid"; then
    echo "tests/win/vm/prepare.sh failed"
fi
tests/win/run.sh "$BUILD_DIR" "$BUILD_DIR-win64" "$BUILD_DIR-win32"
