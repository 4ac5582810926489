#!/usr/bin/env bash
# Configures and builds when needed, then runs every test.
set -euo pipefail
cd "$(dirname "$0")"

source .ci/packages.sh
tarvo2_install_packages

# Tests without an X server of their own must not reach another test's: with DISPLAY unset,
# JUCE opens display :0, often a with_xvfb.sh server that goes away in the middle of the test.
export DISPLAY=${DISPLAY:-:none}

phase() { echo "== test.sh $(date -u +%H:%M:%S) (${SECONDS}s): $*"; }

# The tests' waits grow with the machine's load (tests/support/time_scale.sh); so does CTest's
# limit for a test, taken anew for each run of CTest.
source tests/support/time_scale.sh

BUILD_DIR=${BUILD_DIR:-build}
BUILD_DIR_I386=${BUILD_DIR_I386:-$BUILD_DIR-i386}
WINDEPS_DIR=${WINDEPS_DIR:-$BUILD_DIR-windeps}
# Where the kernel cannot start i386 programs, they run under QEMU's user-mode emulator (see
# cmake/i386.cmake) and the 32-bit Windows checks run in an emulated VM (tests/win/vm/).
i386_runs_natively=true
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    i386_runs_natively=false
fi

phase "x86-64 build"
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"

# The 32-bit x86 plug-in (cmake/i386.cmake) beside it: the engine, processor, core and host
# tests built 32-bit, and its output against the build above. The editor, browser and
# standalone tests run in the build above only.
build_i386() {
    if [[ ! -f "$BUILD_DIR_I386/build.ninja" ]]; then
        cmake -S . -B "$BUILD_DIR_I386" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO2_ARCH=i386 \
            -DTARVO2_BUILD_GUI_TESTS=OFF -DTARVO2_BUILD_TOOLS=OFF \
            -DTARVO2_REFERENCE_BUILD="$(cd "$BUILD_DIR" && pwd)" || return 1
    fi
    cmake --build "$BUILD_DIR_I386" -j "$(nproc)"
}

# The Windows deliverables (cmake/windows/): the VST plug-in for x86-64 and 32-bit x86 Windows
# and the standalone program, cross-built with mingw-w64 from the same sources, with the static
# libpng and libjpeg-turbo that tools/windeps.sh builds from Debian's source packages; then
# tested under Wine (tests/win/run.sh). Only what those tests need is built. The two builds
# share the machine's cores. Where the kernel cannot start i386 programs, Debian's kernel for
# the VM is fetched into build-win32/vm-kernel, and its initramfs made, while the builds run.
build_windows() {
    tools/windeps.sh "$WINDEPS_DIR" x86_64-w64-mingw32 i686-w64-mingw32 || return 1
    local windeps_dir vm_pid="" failed=0 arch dir pid pids=()
    windeps_dir=$(cd "$WINDEPS_DIR" && pwd)
    if ! $i386_runs_natively; then
        tests/win/vm/prepare.sh "$BUILD_DIR-win32/vm-kernel" &
        vm_pid=$!
    fi
    local win_jobs=$(( ($(nproc) + 1) / 2 ))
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
        wait "$pid" || failed=1
    done
    # When this failed, run.sh tries again and reports it as a failed check.
    if [[ -n $vm_pid ]] && ! wait "$vm_pid"; then
        echo "tests/win/vm/prepare.sh failed"
    fi
    return "$failed"
}

# Those builds run at the lowest priority while the tests run: the tests wait on X servers,
# timers and child processes for much of their time, and a build at nice 19 takes only the
# cores they leave idle. The 32-bit build runs beside the x86-64 tests, the Windows builds
# beside the 32-bit tests. Each writes a log of its own, printed when it failed.
logs="$BUILD_DIR/later-builds"
rm -rf "$logs"
mkdir -p "$logs"
later_pids=()
# start_later <name> <function>: runs the function at nice 19 in the background.
start_later() {
    ( renice -n 19 -p "$BASHPID" >/dev/null && "$2" ) >"$logs/$1.log" 2>&1 &
    later_pids+=($!)
}
# renice_tree <pid> <niceness>: the process, then each of its descendants (a compiler that
# ninja starts after it was reniced takes its niceness from ninja).
renice_tree() {
    local child
    renice -n "$2" -p "$1" >/dev/null 2>&1 || return 1
    for child in $(pgrep -P "$1" || true); do
        renice_tree "$child" "$2" || true
    done
}
# finish_later <name> <what it builds>: waits for the last one started. Nothing else runs while
# it waits, so the build goes back to this script's own priority: at nice 19 beside other work
# at normal priority, as on a busy machine, a build gets almost no time at all.
finish_later() {
    if kill -0 "${later_pids[-1]}" 2>/dev/null && ! renice_tree "${later_pids[-1]}" "$(nice)"; then
        echo "$2: runs on at nice 19 (only root may raise a process's priority again)"
    fi
    if wait "${later_pids[-1]}"; then
        echo "$2: built (log: $logs/$1.log)"
    else
        echo "$2: failed to build:"
        cat "$logs/$1.log"
        exit 1
    fi
}
# Whatever ends this script early ends those builds too.
kill_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do
        kill_tree "$child"
    done
    kill "$1" 2>/dev/null || true
}
trap 'for pid in "${later_pids[@]}"; do kill_tree "$pid"; done' EXIT

start_later i386 build_i386
phase "x86-64 tests (the 32-bit build at nice 19 beside them)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --timeout $((900 * $(tarvo2_time_scale)))

phase "waiting for the 32-bit build"
finish_later i386 "The 32-bit x86 build"

start_later windows build_windows

# Under QEMU's user-mode emulator, 20 to 40 times slower, the longest audio renders, nine tests
# of 40 s to 9 min each under the emulator and half the 32-bit run's time, are left to the
# x86-64 run above. They carry the label long_audio (cmake/LongAudioTests.cmake, where CTest
# stops if one of them does not exist). Their 32-bit arithmetic is still checked:
# Arch32.FactoryProgramsSoundAsInTheX86_64Build renders every factory program in the 32-bit
# build and compares it with the x86-64 output.
phase "32-bit tests (the Windows builds at nice 19 beside them)"
i386_left_out=(-E 'InHost\.')
if ! $i386_runs_natively; then
    echo "32-bit tests under QEMU: these (label long_audio) run in the x86-64 build only:"
    long_audio=$(ctest --test-dir "$BUILD_DIR_I386" -N -L long_audio | grep 'Test *#' || true)
    if [[ -z $long_audio ]]; then
        echo "no test carries the label long_audio"
        exit 1
    fi
    echo "$long_audio"
    i386_left_out+=(-LE long_audio)
fi
ctest --test-dir "$BUILD_DIR_I386" --output-on-failure -j "$(nproc)" --timeout $((900 * $(tarvo2_time_scale))) \
    "${i386_left_out[@]}"
# The editor driven with the pointer and keys in the 32-bit host is many times slower under the
# emulator: those tests run after the others, two at a time, so their timing holds.
ctest --test-dir "$BUILD_DIR_I386" --output-on-failure -j 2 --timeout $((600 * $(tarvo2_time_scale))) -R 'InHost\.'

phase "waiting for the Windows builds"
finish_later windows "The Windows builds"
trap - EXIT

phase "Windows checks under Wine"
tests/win/run.sh "$BUILD_DIR" "$BUILD_DIR-win64" "$BUILD_DIR-win32"
phase "done"
