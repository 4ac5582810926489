#!/usr/bin/env bash
# The Windows builds' tests (./test.sh runs them after building):
#   tests/win/run.sh <Linux x86-64 build> <win64 build> <win32 build>
#
# First the checks that need no Windows: each binary's exports, imported DLLs, subsystem and
# resources (objdump, windres). Then, under Wine on one Xvfb with a Wine prefix made for this
# run, each architecture's plug-in in the test host (tests/win/win_host.cpp): identity,
# parameters, chunk, audio, every factory program rendered and compared with the Linux build's,
# the editor captured and compared with the Linux reference picture, the preferences file and
# user library where Windows keeps them; and the standalone program: its window, its audio
# device, its preferences when closed.
#
# 32-bit Windows programs need a kernel that starts 32-bit x86 programs (Debian 12's Wine has no
# other way). Where this machine's kernel cannot, the 32-bit checks under Wine run in an
# emulated x86-64 VM booting Debian's own kernel (tests/win/vm/), all in one boot, while the
# 64-bit checks run here: this script runs its own 32-bit part there ("--in-vm", below) and
# counts the lines that come back. Each check prints "ok" or "FAILED"; the script exits 1 when
# one failed.
#
# The VM's kernel and initramfs are kept in $TARVO2_VM_DIR (default <win32 build>/vm-kernel),
# fetched and made there by tests/win/vm/prepare.sh when missing.
set -uo pipefail
# The last command of a pipeline runs in this shell, so its counts are kept.
shopt -s lastpipe
src=$(cd "$(dirname "$0")/../.." && pwd -P)
# In the VM: run.sh --in-vm <exchange folder> <builds...> runs the 32-bit checks under Wine only,
# with the Linux build's rendering read from the exchange folder, where its files are left.
in_vm=""
if [[ ${1:-} == --in-vm && $# -eq 5 ]]; then
    in_vm=$2
    shift 2
fi
if [[ $# -ne 3 ]]; then
    echo "usage: $0 <Linux x86-64 build> <win64 build> <win32 build>" >&2
    exit 2
fi
# Physical paths (symbolic links resolved): the VM below sees this machine's folders by them.
linux_build=$(cd "$1" && pwd -P)
declare -A build=([win64]=$(cd "$2" && pwd -P) [win32]=$(cd "$3" && pwd -P))
declare -A triple=([win64]=x86_64-w64-mingw32 [win32]=i686-w64-mingw32)
declare -A format=([win64]=pei-x86-64 [win32]=pei-i386)
# Where a Windows host looks for VST 2 plug-ins of each architecture.
declare -A vst_folder=([win64]='Program Files/VstPlugins' [win32]='Program Files (x86)/VstPlugins')
# Debian's Wine loaders and server, called directly: its "wine" script starts the 32-bit
# loader even for 64-bit programs, and its "wineserver" script adds "-p0" (no persistence).
wine64=/usr/lib/wine/wine64
wine32=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver64

# Where this kernel cannot start 32-bit programs, the 32-bit checks run in a VM that sees this
# machine's folders (tests/win/vm/win32.sh): a source tree or build it cannot see stops the run
# here, before any check, with what to do.
if [[ -z $in_vm ]] && ! { [[ -x "$wine32" ]] && "$wine32" --version >/dev/null 2>&1; }; then
    source "$src/tests/win/vm/win32.sh"
    unseen=$(win32_vm_unseen_folders "$src" "$linux_build" "${build[win64]}" "${build[win32]}")
    if [[ -n $unseen ]]; then
        echo "run.sh: the 32-bit checks run in an emulated VM (this kernel does not start 32-bit programs), which" \
            "sees this machine's folders except /tmp, /run, /dev, /proc and /sys, where it has its own:" \
            "it cannot see $(echo $unseen). Build in (or move the builds to) a folder outside those," \
            "for example below the source tree or your home, and run this again." >&2
        exit 2
    fi
fi

work=${TARVO2_WIN_TEST_DIR:-${build[win64]}/wine-tests}
# Every wait below, for a program, a window or a file, ends when its event comes and counts it
# as missing after at most this many times its time on a quiet machine: the machine's time
# scale (tests/support/time_scale.sh), from the load on this machine's cores. In the VM, where
# emulated code runs 20 to 30 times slower than here, four times the factor of the machine the
# VM runs on (which the job passes in). The Windows programs read it too (win_host.cpp).
source "$src/tests/support/time_scale.sh"
scale=$(tarvo2_time_scale)
slow=$scale
vm_work=/tmp/tarvo2-wine-tests
if [[ -n $in_vm ]]; then
    work=$vm_work
    slow=$((4 * scale))
fi
export TARVO2_TIME_SCALE=$slow
rm -rf "$work"
mkdir -p "$work"
cd "$work"

passed=0
failed=0
ok() {
    echo "ok $*"
    passed=$((passed + 1))
}
fail() {
    echo "FAILED $*"
    failed=$((failed + 1))
}
# expect <name> <command...>: the command's success is the check.
expect() {
    local name=$1
    shift
    if "$@"; then
        ok "$name"
    else
        fail "$name"
        return 1
    fi
}
# expect_after <status> <output> <name> <command...>: a check on what a test host's run left,
# which fails as well when the run did not end well: a status other than 0 (a failed check, a
# crash, the time limit), a "FAILED" line in its output (Wine does not always give a crashed
# program a status other than 0; the host prints a line of its own when it crashes) or no last
# line ("end: ...", tests/win/win_host.cpp).
expect_after() {
    local status=$1 output=$2 name=$3
    shift 3
    if ((status != 0)) || grep -q '^FAILED' "$output" || ! grep -q '^end: ' "$output"; then
        grep '^FAILED' "$output" | sed 's/^/   /'
        fail "$name (the host's run before it ended with status $status; see $output)"
        return 1
    fi
    expect "$name" "$@"
}
# Counts a Windows program's own "ok"/"FAILED" lines (tests/win/win_host.cpp) under a prefix,
# and keeps its last line, "end: <checks> checks, <failed> failed", in ended_with, and the number
# of results it printed in results_counted.
count_lines() {
    local prefix=$1 line
    ended_with=""
    results_counted=0
    while IFS= read -r line; do
        line=${line%$'\r'}
        case "$line" in
            "ok "*)
                ok "$prefix: ${line#ok }"
                results_counted=$((results_counted + 1))
                ;;
            "FAILED "*)
                fail "$prefix: ${line#FAILED }"
                results_counted=$((results_counted + 1))
                ;;
            "end: "*) ended_with=$line ;;
            *) echo "   $line" ;;
        esac
    done
}

# host_ended_well <label> <status> [at least]: after count_lines, whether the program ran to its
# last line, with as many results as that line says (at least one, or the given number): a run
# that printed nothing, or stopped part of the way, is a failure even with status 0. So is an
# end other than "all passed" (0) or "some failed" (1), a crash or the time limit.
host_ended_well() {
    local label=$1 rc=$2 least=${3:-1} said
    said=$(sed -n 's/^end: \([0-9]*\) checks, [0-9]* failed$/\1/p' <<<"$ended_with")
    if ((rc == killed_at_exit)); then
        fail "$label: its Unix process was killed before its last line (\"end: ...\"), after $results_counted results"
    elif ((rc != 0 && rc != 1)); then
        fail "$label: ended with status $rc (crash or time limit; see $work/wine-stderr.log)"
    elif [[ -z $said ]]; then
        fail "$label: stopped before its last line (\"end: ...\"), after $results_counted results"
    elif ((said != results_counted || said < least)); then
        fail "$label: printed $results_counted results; its last line says $said, and it must print at least $least"
    else
        return 0
    fi
    return 1
}

# host <label> <arch> <seconds> <program> <arguments...>: a Windows test program under Wine, its
# lines counted; see host_ended_well.
host() {
    local label=$1 rc
    shift
    run "$@" 2>>"$work/wine-stderr.log" | count_lines "$label"
    rc=${PIPESTATUS[0]}
    rc=$(status_of "$rc" "$ended_with")
    host_ended_well "$label" "$rc"
}

# host_to <file> <label> <arch> <seconds> <program> <arguments...>: as host, keeping the program's
# lines in the file (without the console's carriage returns); its exit status in host_status, 2
# when it exited 0 or 1 without ending well.
host_to() {
    local file=$1 label=$2 rc
    shift 2
    run "$@" 2>>"$work/wine-stderr.log" | tr -d '\r' >"$file"
    rc=${PIPESTATUS[0]}
    rc=$(status_of "$rc" "$(cat "$file")")
    count_lines "$label" <"$file"
    host_status=$rc
    if ! host_ended_well "$label" "$rc" && ((rc == 0 || rc == 1)); then
        host_status=2
    fi
}

dll_of() { echo "${build[$1]}/Tarvo2_artefacts/Release/VST/Tarvo2.dll"; }
exe_of() { echo "${build[$1]}/Tarvo2_artefacts/Release/Standalone/Tarvo2.exe"; }

# In the VM the builds are seen through 9p, from which Wine cannot run the large binaries (the
# C runtime's start-up writes into the mapped image and faults): the files the tests use are
# copied into the VM's own memory first, and the build's name stands for the copy.
if [[ -n $in_vm ]]; then
    copy="$work/builds/win32"
    mkdir -p "$copy/Tarvo2_artefacts/Release/VST" "$copy/Tarvo2_artefacts/Release/Standalone"
    cp "$(dll_of win32)" "$copy/Tarvo2_artefacts/Release/VST/"
    cp "$(exe_of win32)" "$copy/Tarvo2_artefacts/Release/Standalone/"
    cp "${build[win32]}/tarvo2_win_host.exe" "${build[win32]}/tarvo2_render.exe" \
        "${build[win32]}/tarvo2_window_probe.dll" "$copy/"
    build[win32]=$copy
    mkdir -p "$work/builds/linux"
    cp "$linux_build/tarvo2_render" "$work/builds/linux/"
    linux_build="$work/builds/linux"
fi

# ---------------------------------------------------------------------------------------------
# Without Wine: what the binaries are made of.

# Windows' own DLLs that the binaries may import; anything else would have to ship beside them.
allowed_imports="advapi32 comctl32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 opengl32 shell32
    shlwapi user32 version wininet winmm ws2_32 wsock32"

exports_of() {
    objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]\+\[ *[0-9]*\] //p' | sort | tr '\n' ' '
}

imports_outside_allowed() {
    local dll bad=""
    for dll in $(objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sed 's/\.dll$//'); do
        [[ " $(echo $allowed_imports) " == *" $dll "* ]] || bad+="$dll "
    done
    echo "$bad"
}

static_checks() {
    local arch=$1 dll exe
    dll=$(dll_of "$arch")
    exe=$(exe_of "$arch")
    expect "$arch: Tarvo2.dll built" test -f "$dll" || return
    expect "$arch: Tarvo2.exe built" test -f "$exe" || return
    expect "$arch: Tarvo2.dll is ${format[$arch]}" sh -c "objdump -f '$dll' | grep -q 'file format ${format[$arch]}'"
    expect "$arch: Tarvo2.exe is ${format[$arch]}" sh -c "objdump -f '$exe' | grep -q 'file format ${format[$arch]}'"

    # VSTPluginMain (and main for 32-bit hosts) through the export file; JUCE's renamed entry
    # keeps its own dllexport and stays visible under its name.
    local want="VSTPluginMain tarvo2JuceVstPluginMain "
    [[ $arch == win32 ]] && want="VSTPluginMain main tarvo2JuceVstPluginMain "
    want=$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ')
    local got
    got=$(exports_of "$dll")
    if [[ "$got" == "$want" ]]; then ok "$arch: Tarvo2.dll exports $got"; else fail "$arch: Tarvo2.dll exports '$got', expected '$want'"; fi

    local file bad
    for file in "$dll" "$exe" "${build[$arch]}/tarvo2_win_host.exe" "${build[$arch]}/tarvo2_render.exe"; do
        bad=$(imports_outside_allowed "$file")
        if [[ -z "$bad" ]]; then
            ok "$arch: $(basename "$file") imports only Windows' own DLLs"
        else
            fail "$arch: $(basename "$file") imports $bad"
        fi
    done

    expect "$arch: Tarvo2.exe is a graphical program (no console)" \
        sh -c "objdump -p '$exe' | grep -q '^Subsystem.*(Windows GUI)'"
    expect "$arch: Tarvo2.dll is a DLL" sh -c "objdump -p '$dll' | grep -q '^[[:space:]]*DLL$'"

    # Resources: BINARY 102 to 105 and icon group 101 in both, version information in the plug-in.
    local kind
    for kind in dll exe; do
        file=$dll
        [[ $kind == exe ]] && file=$exe
        "${triple[$arch]}-windres" -i "$file" -O rc -o "$work/$arch-$kind.rc" 2>"$work/$arch-$kind.windres.txt"
        local id
        for id in 102 103 104 105; do
            expect "$arch: Tarvo2.$kind resource BINARY $id" grep -q "^$id \"BINARY\"" "$work/$arch-$kind.rc"
        done
        expect "$arch: Tarvo2.$kind group icon 101" grep -q "^101 14 /\* RT_GROUP_ICON \*/" "$work/$arch-$kind.rc"
        local sizes
        sizes=$(icon_group_sizes "$work/$arch-$kind.rc")
        if [[ "$sizes" == "16 24 32 48 64 256" ]]; then
            ok "$arch: Tarvo2.$kind icon 101 has the sizes $sizes"
        else
            fail "$arch: Tarvo2.$kind icon 101 has the sizes '$sizes', not 16 24 32 48 64 256 (Explorer's large views need 256)"
        fi
        # Version information as Explorer's properties show it, with the file's own names.
        expect "$arch: Tarvo2.$kind version information 2.2.3" \
            sh -c "grep -q 'FILEVERSION 2, 2, 3, 0' '$work/$arch-$kind.rc' && grep -q '\"FileVersion\", \"2.2.3\"' '$work/$arch-$kind.rc'"
        expect "$arch: Tarvo2.$kind version information names the file (OriginalFilename Tarvo2.$kind, InternalName Tarvo2)" \
            sh -c "grep -q '\"OriginalFilename\", \"Tarvo2.$kind\"' '$work/$arch-$kind.rc' && grep -q '\"InternalName\", \"Tarvo2\"' '$work/$arch-$kind.rc'"
    done
}

# The image sizes of icon group 101 in windres's listing of a binary's resources, in order (a
# width byte of 0 is 256).
icon_group_sizes() {
    sed -n '/^101 14 \/\* RT_GROUP_ICON \*\//,/^END/s/^[[:space:]]*"\\\([0-7]*\)\\.*/\1/p' "$1" \
        | while read -r octal; do
            local size=$((8#$octal))
            echo $((size == 0 ? 256 : size))
        done | tr '\n' ' ' | sed 's/ $//'
}

if [[ -z $in_vm ]]; then
    echo "== Windows binaries (objdump, windres)"
    for arch in win64 win32; do
        static_checks "$arch"
    done
fi

# ---------------------------------------------------------------------------------------------
# Under Wine.

declare -A loader=([win64]=$wine64 [win32]=$wine32)
# The architectures whose plug-in, and whose standalone program, are tested here.
win32_vm=""
if [[ -n $in_vm ]]; then
    runtime_arches="win32"
    standalone_arches="win32"
    # The VM's prefix is a 32-bit one, made in half the time of a 64-bit one: there the 32-bit
    # test host stands in for the 64-bit one where the checks use it as a helper (to find the
    # standalone program's window).
    export WINEARCH=win32
    loader[win64]=$wine32
    build[win64]=${build[win32]}
elif [[ -x "$wine32" ]] && "$wine32" --version >/dev/null 2>&1; then
    runtime_arches="win64 win32"
    standalone_arches="win32 win64"
else
    runtime_arches="win64"
    standalone_arches="win64"
    win32_vm="$work/win32-vm"
    echo
    echo "== win32: this kernel does not start 32-bit x86 programs; the 32-bit checks under Wine run in"
    echo "   an emulated x86-64 VM (tests/win/vm/) while the 64-bit ones run here"
    win32_vm_start "$win32_vm"
fi

xvfb_pid=""
cleanup() {
    [[ -n $win32_vm ]] && win32_vm_stop
    WINEPREFIX="$work/prefix" timeout $((20 * slow)) "$wineserver" -k >/dev/null 2>&1
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    # The files to look at after a run in the VM go out through the exchange folder.
    if [[ -n $in_vm ]]; then
        mkdir -p "$in_vm/files"
        find "$work" -maxdepth 1 -type f ! -name '*.raw' -exec cp {} "$in_vm/files/" \;
    fi
}
trap cleanup EXIT

# One X server for the whole Wine phase: Wine's desktop process stays on the first display it
# sees, so every window of the run opens on this one.
display=""
for n in $(seq 90 190); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
        display=$n
        break
    fi
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq $((50 * slow))); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1 # the step between two looks, inside the wait
done
export DISPLAY=":$display"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's home: ALSA's null device as the default sound card, so the standalone program has a
# device to open on a machine without one. Paths with non-ASCII names pass through UTF-8.
export HOME="$work/home" LC_ALL=C.UTF-8
mkdir -p "$HOME"
printf 'pcm.!default {\n    type null\n}\n' >"$HOME/.asoundrc"

# The factory programs the Windows builds render, compared with the Linux build's rendering:
# all of them here. In the VM, where a rendering takes 20 to 30 times as long (about 6 s a
# program on an 8-core machine, so that all 72 would add 7 minutes, and more on a busy one),
# nine that together play every shift mode (off, transpose, diatonic), every filter type (off
# and the three kinds), every LFO shape (all five, each modulating a voice), the modulated
# delay time, tune, cutoff and volume, delays free and tempo-synced and LFOs free and synced.
# The programs left out use the same units with other settings; the 64-bit build renders all.
render_all="every factory program sounds"
render_choice=()
vm_programs="Through-Zero Sweep,Third Above in C,Underwater,Gated Stutter,Shimmer Climb"
vm_programs+=",Thin Highpass Repeats,Auto-Wah Echo,Random Filter Steps,Opening Filter Echo"
if [[ -n $in_vm ]]; then
    render_all="nine factory programs covering every shift mode, filter type and LFO shape sound"
    render_choice=(--programs "$vm_programs")
fi

# The Linux build's rendering of the factory programs, the reference for both architectures,
# made while the Wine prefix is set up; where the VM runs the 32-bit checks, its programs first,
# in its exchange folder, where the run in the VM waits for them. A failed rendering leaves a
# ".failed" file beside.
linux_render="$work/render-linux.raw"
[[ -n $in_vm ]] && linux_render="$in_vm/render-linux.raw"
linux_render_pid=""
make_linux_render() {
    local out=$1
    shift
    if DISPLAY=:none "$linux_build/tarvo2_render" render "$out.part" "$@" >>"$work/render-linux.log" 2>&1; then
        mv "$out.part" "$out"
    else
        touch "$out.failed"
    fi
}
if [[ -z $in_vm ]]; then
    (
        [[ -n $win32_vm ]] && make_linux_render "$win32_vm/render-linux.raw" --programs "$vm_programs"
        make_linux_render "$linux_render"
    ) &
    linux_render_pid=$!
fi
# Succeeds once the Linux rendering is there; fails when it could not be made.
linux_render_made() {
    if [[ -n $linux_render_pid ]]; then
        wait "$linux_render_pid"
        linux_render_pid=""
    fi
    local waited=0
    while [[ ! -f $linux_render && ! -e $linux_render.failed ]] && ((waited < 1800 * slow)); do
        sleep 1 # the step between two looks, inside the wait
        waited=$((waited + 1))
    done
    [[ -f $linux_render ]]
}

echo
echo "== Wine prefix"
prefix_check="Wine prefix"
[[ -n $in_vm ]] && prefix_check="win32: a 32-bit Wine prefix in the VM"
start=$SECONDS
# Made by the 64-bit loader here, the 32-bit one in the VM.
timeout $((300 * slow)) "${loader[win64]}" wineboot -i </dev/null >"$work/wineboot.log" 2>&1
# A crash prints winedbg's backtrace and ends the program instead of waiting on a dialog.
timeout $((60 * slow)) "${loader[win64]}" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >>"$work/wineboot.log" 2>&1
timeout $((60 * slow)) "$wineserver" -w
# A persistent, warmed server: Wine's services start here and not inside a test's pipes, and
# each program starts in a fraction of a second.
"$wineserver" -p </dev/null >/dev/null 2>&1 &
timeout $((60 * slow)) "${loader[win64]}" cmd /c exit </dev/null >/dev/null 2>&1
expect "$prefix_check made in $((SECONDS - start)) s" test -d "$WINEPREFIX/drive_c/windows"
drive_c="$WINEPREFIX/drive_c"
user_dir=$(ls -d "$drive_c/users/"* | grep -v '/Public$' | head -n 1)
appdata="$user_dir/AppData/Roaming"
documents="$user_dir/Documents"

# check_editor_pixels <780x515 picture of the editor> <label>: fixed pixels of the frame, the same
# in the plug-in's editor and in the standalone program's window.
check_editor_pixels() {
    local png=$1 label=$2 x y want got where
    while read -r x y want where; do
        got=$(convert "$png" -format '%[hex:p{'"$x,$y"'}]' info: | cut -c1-6 | tr 'A-F' 'a-f')
        if [[ "$got" == "$want" ]]; then
            ok "$label: editor pixel ($x, $y) #$want, $where"
        else
            fail "$label: editor pixel ($x, $y) is #$got, not #$want ($where)"
        fi
    done <<'PIXELS'
2 200 d8d8d8 background left of the main panel
600 15 484848 top bar
2 2 6a6a6a top bar's outline
156 8 ffffff program name box
390 494 d8d8d8 status bar
PIXELS
}

# The editor's capture against the Linux reference picture: its size, fixed pixels of the frame
# (the same ones the Linux host test checks), then all pixels.
reference="$src/tests/host/reference/editor_product.png"
check_editor_picture() {
    local arch=$1 png=$2 size
    size=$(identify -format '%wx%h' "$png")
    if [[ "$size" != 780x515 ]]; then
        fail "$arch: editor capture is $size, not 780x515"
        return
    fi
    check_editor_pixels "$png" "$arch"
    # The program's name is the one text drawn with a system font (the rest is the editor's own
    # bitmap text): Windows draws its glyphs through GDI, whose edges round differently from
    # FreeType's on Linux. Its box is left out of the comparison, and the name must be there.
    local name_box="77,4 236,23" dark
    dark=$(convert "$png" -crop 150x14+80+6 +repage -colorspace Gray -threshold 50% -format '%[fx:int(w*h*(1-mean))]' info:)
    if ((dark > 100)); then
        ok "$arch: the program's name is drawn in its box ($dark dark pixels)"
    else
        fail "$arch: the program's name box holds $dark dark pixels, too few for a name"
    fi
    # Elsewhere, pixels farther than 6 % (16 of 255) from the reference's; the Linux host allows 40
    # for anti-aliased edges that round differently.
    local differing
    convert "$reference" -fill black -draw "rectangle $name_box" "$work/reference-masked.png"
    convert "$png" -fill black -draw "rectangle $name_box" "$work/editor-$arch-masked.png"
    differing=$(compare -metric AE -fuzz 6.3% "$work/reference-masked.png" "$work/editor-$arch-masked.png" \
        "$work/editor-$arch-diff.png" 2>&1 >/dev/null)
    if [[ "$differing" =~ ^[0-9]+$ ]] && ((differing <= 40)); then
        ok "$arch: editor picture as the Linux reference outside the name box ($differing pixels differ)"
    else
        fail "$arch: editor picture differs from the Linux reference in $differing pixels (see $work/editor-$arch-diff.png)"
    fi
}

# run <arch> <seconds> <program> <arguments...>: a Windows program under Wine, with a time limit.
# Its status, or killed_at_exit (below) when its Unix process was killed before the limit.
run() {
    local arch=$1 seconds=$2 started=$SECONDS
    shift 2
    timeout -k 10 $((seconds * slow)) "${loader[$arch]}" "$@" </dev/null
    unix_status $? "$started" "$seconds" "${1##*/} ${2:-}"
}

# Wine's server kills a program's Unix process (SIGKILL) when it is still there a second after the
# program's last Windows thread ended. On a busy machine the Unix side's own exit, which joins
# Wine's helper threads, can take longer, and the program's status is lost though it had ended:
# seen 5 times in 11 runs of one check beside a rebuild loop (load 28 to 38), each after its last
# line. A kill the time limit made comes at the limit, so one before it is this one.
killed_at_exit=250
# unix_status <status> <SECONDS when started> <limit in seconds, before the time scale> [program]
unix_status() {
    local status=$1 started=$2 seconds=$3 program=${4:-the program}
    if ((status == 128 + 9 && SECONDS - started < seconds * slow)); then
        echo "run.sh: Wine's server killed the Unix process of $program as it exited" >&2
        return "$killed_at_exit"
    fi
    return "$status"
}
# status_of <status> <the program's lines>: the status, and for a program killed as it exited,
# the one its last line stands for ("end: <n> checks, <k> failed": 0 when none failed, else 1).
# Without that line it stays killed_at_exit, which no check takes as an end.
status_of() {
    local status=$1 lines=$2 failed
    if ((status == killed_at_exit)); then
        failed=$(tr -d '\r' <<<"$lines" | sed -n 's/^end: [0-9]* checks, \([0-9]*\) failed$/\1/p' | tail -n 1)
        if [[ -n $failed ]]; then
            status=$((failed == 0 ? 0 : 1))
        fi
    fi
    echo "$status"
}


for arch in $runtime_arches; do
    echo
    echo "== $arch under Wine"
    host_exe="${build[$arch]}/tarvo2_win_host.exe"
    folder="$drive_c/${vst_folder[$arch]}"
    mkdir -p "$folder"
    cp "$(dll_of "$arch")" "$folder/Tarvo2.dll"
    windows_dll="C:\\${vst_folder[$arch]//\//\\}\\Tarvo2.dll"

    # The host loads the copy in the VST folder; a second copy below a folder with a non-ASCII
    # name and a space loads as well.
    host "$arch plug-in" "$arch" 120 "$host_exe" plugin "$windows_dll"
    unicode_folder="$drive_c/Plug-ins Tärvö ünïcode"
    mkdir -p "$unicode_folder"
    cp "$(dll_of "$arch")" "$unicode_folder/Tarvo2.dll"
    # Its loading is the check here, and an end other than that of the checks, a crash or the
    # time limit, fails it.
    label="$arch plug-in in a folder with a non-ASCII name"
    run "$arch" 120 "$host_exe" plugin 'C:\Plug-ins Tärvö ünïcode\Tarvo2.dll' >"$work/unicode-$arch.txt" \
        2>>"$work/wine-stderr.log"
    status=$(status_of $? "$(cat "$work/unicode-$arch.txt")")
    grep -E '^(ok loads|FAILED)' "$work/unicode-$arch.txt" | count_lines "$label"
    if ((status != 0 && status != 1)); then
        fail "$label: ended with status $status (crash or time limit; see $work/wine-stderr.log)"
    elif ! grep -q '^ok loads' "$work/unicode-$arch.txt"; then
        fail "$label: no \"ok loads\" line (see $work/unicode-$arch.txt)"
    fi

    # The factory programs rendered while the editor is tested (it writes no preferences
    # before the preferences checks below start).
    run "$arch" 600 "${build[$arch]}/tarvo2_render.exe" render "$work/render-$arch.raw" "$windows_dll" \
        "${render_choice[@]}" >"$work/render-$arch.log" 2>&1 &
    render_pid=$!

    # The editor at 780 x 515 against the Linux reference picture.
    shot="$work/editor-$arch"
    host "$arch editor" "$arch" 120 "$host_exe" editor "$windows_dll" "Z:${shot//\//\\}.bmp"
    if convert "$shot.bmp" "$shot.png" 2>/dev/null; then
        check_editor_picture "$arch" "$shot.png"
    else
        fail "$arch: no editor capture"
    fi

    # Compared with the Linux build's output. Both compute the same single-precision arithmetic
    # in SSE2; the functions of the C runtime (sinf, expf, tanhf ...) are Windows' own there
    # (Wine's here), which may differ from glibc's in the last bit or two of some results (tried
    # on 200,000 arguments: sinf in 1.3 %, tanhf in 1.5 %, at most 2 ulp), and feedback carries
    # such differences along. -100 dB under each program's output is far above that rounding
    # (about -140 dB) and far below anything audible. Under Wine they have so far been identical.
    # A rendering whose program was killed as it exited is whole, or the comparison finds it short.
    wait "$render_pid"
    render_status=$?
    if ((render_status == 0 || render_status == killed_at_exit)) && linux_render_made; then
        if "$linux_build/tarvo2_render" compare "$work/render-$arch.raw" "$linux_render" -100 "${render_choice[@]}" \
            >"$work/compare-$arch.txt" 2>&1; then
            ok "$arch: $render_all as in the Linux build ($(tail -n 1 "$work/compare-$arch.txt"))"
        else
            cat "$work/compare-$arch.txt"
            fail "$arch: factory programs differ from the Linux build's output"
        fi
    else
        cat "$work/render-$arch.log"
        fail "$arch: rendering the factory programs (or the Linux reference in $linux_build)"
    fi

    # Preferences and library where Windows keeps them. A fresh start: no preferences beside the
    # plug-in, so the per-user file in the maker's folder of the application data is made.
    # Each check after a run of the host fails too when the run did not end well.
    rm -rf "$appdata/Vesker" "$folder/Tarvo2.xml" "$documents/Vesker"
    run "$arch" 60 "$host_exe" open-close "$windows_dll" >"$work/open-close-$arch.txt" 2>&1
    expect_after "$(status_of $? "$(cat "$work/open-close-$arch.txt")")" "$work/open-close-$arch.txt" "$arch: preferences written to the per-user application data (Vesker\\Tarvo2.xml)" \
        test -s "$appdata/Vesker/Tarvo2.xml"
    expect "$arch: no preferences made beside the plug-in" test ! -e "$folder/Tarvo2.xml"
    expect "$arch: the user library below the documents folder (Vesker\\Tarvo2)" test -d "$documents/Vesker/Tarvo2"
    # A writable preferences file beside the plug-in is the one used: the per-user one is left
    # alone.
    cp "$appdata/Vesker/Tarvo2.xml" "$folder/Tarvo2.xml"
    rm -rf "$appdata/Vesker"
    run "$arch" 60 "$host_exe" open-close "$windows_dll" >"$work/open-close-beside-$arch.txt" 2>&1
    expect_after "$(status_of $? "$(cat "$work/open-close-beside-$arch.txt")")" "$work/open-close-beside-$arch.txt" "$arch: preferences beside the plug-in are used when there" test ! -e "$appdata/Vesker/Tarvo2.xml"
    rm -f "$folder/Tarvo2.xml"
done

# ---------------------------------------------------------------------------------------------
# Preferences that cannot be written: a per-user file made read-only (Windows' read-only
# attribute, as Wine shows a file without write permission) is read, the user is told that
# changes cannot be saved, and no all-users file is made in its place to outrank it later. Its
# start-up program is addressed as a Windows user types it, with backslashes after the token.

preferences_checks() {
    local arch=$1 name="$arch preferences" folder windows_dll user_file common out status
    folder="$drive_c/${vst_folder[$arch]}"
    windows_dll="C:\\${vst_folder[$arch]//\//\\}\\Tarvo2.dll"
    user_file="$appdata/Vesker/Tarvo2.xml"
    common="$drive_c/ProgramData/Vesker"
    rm -rf "$appdata/Vesker" "$common" "$documents/Vesker" "$folder/Tarvo2.xml"
    mkdir -p "$appdata/Vesker" "$documents/Vesker/Tarvo2/Presets/Folder"
    printf '<Program Version="2" Application="Tarvo2" Name="From the read-only file"><Parameters Feedback1="0.3"/></Program>' \
        >"$documents/Vesker/Tarvo2/Presets/Folder/Mine.xml"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<PROPERTIES>' \
        '  <VALUE name="DefaultPreset" val="[User]\Folder\Mine.xml"/>' '  <VALUE name="Author" val="Ann"/>' \
        '  <VALUE name="Version" val="2.2.3"/>' '</PROPERTIES>' >"$user_file"
    cp "$user_file" "$work/preferences-$arch-before.xml"
    chmod 0444 "$user_file"
    # Each check fails as well when the run did not reach its last line or ended badly (a
    # crash leaves no all-users file either).
    out="$work/preferences-$arch-read-only.txt"
    host_to "$out" "$name (read-only)" "$arch" 60 "${build[$arch]}/tarvo2_win_host.exe" program "$windows_dll"
    status=$host_status
    expect_after "$status" "$out" "$name: a read-only per-user file is read (its start-up program, addressed [User]\\Folder\\Mine.xml)" \
        grep -qx 'program: From the read-only file' "$out"
    expect_after "$status" "$out" "$name: the user is told that changes cannot be saved" grep -q 'is read-only' "$out"
    expect_after "$status" "$out" "$name: no all-users file is made in its place (ProgramData\\Vesker)" test ! -e "$common"
    expect_after "$status" "$out" "$name: the read-only file is left as it was" cmp -s "$work/preferences-$arch-before.xml" "$user_file"

    # Writable again: the user's file is used, and still no other is made.
    chmod 0644 "$user_file"
    out="$work/preferences-$arch-writable.txt"
    host_to "$out" "$name (writable)" "$arch" 60 "${build[$arch]}/tarvo2_win_host.exe" program "$windows_dll"
    status=$host_status
    expect_after "$status" "$out" "$name: the writable per-user file is read" grep -qx 'program: From the read-only file' "$out"
    expect_after "$status" "$out" "$name: and nothing is said of it" sh -c "! grep -q 'cannot save' '$out'"
    expect_after "$status" "$out" "$name: and still no all-users file is made" test ! -e "$common"
    rm -rf "$appdata/Vesker" "$documents/Vesker"
}

echo
echo "== Preferences that cannot be written"
for arch in $runtime_arches; do
    preferences_checks "$arch"
done

# ---------------------------------------------------------------------------------------------
# A host's timer closes the editor and the instance while a window of the plug-in's is up: the
# Save Preset browser, whose modal loop delivers the timer (the close comes from inside it), and
# an alert, which runs no loop. The host's run ends well (no crash, no hang), with the editor,
# every window and every thread of the plug-in gone, and goes on after unloading it.
# And two or four instances, each with an alert up: closing the first one's editor, or the whole
# instance, ends its alert only; the others' alerts and editors stay up.

echo
echo "== Closes with a window of the plug-in up"
for arch in $runtime_arches; do
    windows_dll="C:\\${vst_folder[$arch]//\//\\}\\Tarvo2.dll"
    for what in browser alert; do
        host "$arch close with the $what up" "$arch" 60 "${build[$arch]}/tarvo2_win_host.exe" modal-close "$windows_dll" "$what"
    done
    for count in 2 4; do
        for closed in editor instance; do
            host "$arch $count instances with alerts up, the first one's $closed closed" "$arch" 60 \
                "${build[$arch]}/tarvo2_win_host.exe" instances-close "$windows_dll" "$count" "$closed"
        done
    done
done

# ---------------------------------------------------------------------------------------------
# The standalone program: 32-bit is the deliverable, and the 64-bit build of the same program is
# tested beside it.


# The editor in a screenshot of the standalone window at <x> <y> <width> <height> on the screen:
# the editor (780 x 515) fills the window below its title bar, inside a 1-pixel border. Fixed
# pixels of the editor and the Linux reference picture outside what differs by design: the
# program's name (system font), voice 1's feedback knob and its value (the reference sets it to
# 0, the program starts at its default) and the tempo field of the status bar (standalone only).
# standalone_editor_differs <label> <png> <x> <y> <width> <height>: crops the editor out of the
# screenshot (standalone-editor-<label>.png) and prints how many of its pixels differ from the
# reference picture's outside the masks.
standalone_editor_differs() {
    local label=$1 png=$2 x=$3 y=$4 width=$5 height=$6
    local editor="$work/standalone-editor-$label.png"
    editor=${editor// /-}
    convert "$png" -crop "780x515+$((x + 1))+$((y + height - 1 - 515))" +repage "$editor"
    local masks="rectangle 77,4 236,23 rectangle 92,144 140,200 rectangle 684,492 748,514"
    convert "$reference" -fill black -draw "$masks" "$work/standalone-reference-masked.png"
    convert "$editor" -fill black -draw "$masks" "${editor%.png}-masked.png"
    compare -metric AE -fuzz 6.3% "$work/standalone-reference-masked.png" "${editor%.png}-masked.png" \
        "${editor%.png}-diff.png" 2>&1 >/dev/null
}

check_standalone_picture() {
    local label=$1 png=$2 x=$3 y=$4 width=$5 height=$6
    if [[ "$width" != 782 ]] || ((height < 515 + 2)); then
        fail "$label: window of $width x $height, not 782 wide with room for the 780 x 515 editor"
        return
    fi
    local differing editor="$work/standalone-editor-$label.png"
    editor=${editor// /-}
    differing=$(standalone_editor_differs "$@")
    check_editor_pixels "$editor" "$label"
    if [[ "$differing" =~ ^[0-9]+$ ]] && ((differing <= 40)); then
        ok "$label: the window shows the editor as the Linux reference picture ($differing pixels differ)"
    else
        fail "$label: the window's editor differs from the Linux reference in $differing pixels (see ${editor%.png}-diff.png)"
    fi
}

standalone_checks() {
    local arch=$1 name folder pid
    name="$arch Tarvo2.exe"
    folder="$drive_c/${vst_folder[$arch]%/VstPlugins}/Vesker Tarvo2"
    mkdir -p "$folder"
    cp "$(exe_of "$arch")" "$folder/Tarvo2.exe"
    rm -rf "$appdata/Vesker"
    # Wine's X11 driver hides a window it counts as managed by a window manager (a top-level
    # window with a system menu, an application or active one) only once the window manager has
    # marked it withdrawn, and waits up to 2 s for that. This display has no window manager, so
    # each of the program's five such windows (its own and the four edges of its drop shadow)
    # would keep it on screen 2 s when it closes; a desktop's window manager answers at once, and
    # Windows has no such wait. Wine is told, for this program, that no window manager manages
    # its windows, as its configuration allows.
    timeout $((60 * slow)) "${loader[win64]}" reg add 'HKCU\Software\Wine\AppDefaults\Tarvo2.exe\X11 Driver' /v Managed /t REG_SZ /d N /f \
        </dev/null >>"$work/wineboot.log" 2>&1
    local started=$SECONDS
    timeout -k 10 $((180 * slow)) "${loader[$arch]}" "$folder/Tarvo2.exe" </dev/null >"$work/standalone-$arch.log" 2>&1 &
    pid=$!
    local shown="$work/standalone-$arch-shown.txt"
    host_to "$shown" "$name" win64 60 "${build[win64]}/tarvo2_win_host.exe" window Tarvo2 $((45 * slow)) show
    # A picture of the screen once the window shows the editor (its audio device starts first):
    # taken again every second while it does not, for at most 10 s on a quiet machine.
    local where differing waited=0
    where=$(sed -n 's/^window at \(-*[0-9]*\) \(-*[0-9]*\) size \([0-9]*\) \([0-9]*\)$/\1 \2 \3 \4/p' "$shown")
    while [[ -n "$where" ]]; do
        import -window root "$work/standalone-$arch.png" 2>/dev/null
        # shellcheck disable=SC2086
        differing=$(standalone_editor_differs "$name" "$work/standalone-$arch.png" $where 2>/dev/null)
        if { [[ "$differing" =~ ^[0-9]+$ ]] && ((differing <= 40)); } || ((waited >= 10 * slow)); then
            break
        fi
        sleep 1 # the step between two looks, inside the wait
        waited=$((waited + 1))
    done
    if [[ -n "$where" && -s "$work/standalone-$arch.png" ]]; then
        # shellcheck disable=SC2086
        check_standalone_picture "$name" "$work/standalone-$arch.png" $where
    else
        fail "$name: no screenshot of the window (or no place for it)"
    fi
    # Its icons, from inside the program (Wine answers no other process), and icon 101 of its file
    # as Windows reads it, 16 to 256 pixels.
    host "$name" "$arch" 60 "${build[$arch]}/tarvo2_win_host.exe" window Tarvo2 $((10 * slow)) icon
    host "$name" "$arch" 60 "${build[$arch]}/tarvo2_win_host.exe" icons "Z:${folder//\//\\}\\Tarvo2.exe"
    # Closed as its close box does: the window goes, and the program with it (the test host's
    # checks "the window closed" and "its program ended"). How soon is a figure of the machine:
    # it is printed here, and bench/win/standalone_close.sh measures it.
    local closed="$work/standalone-$arch-closed.txt"
    host_to "$closed" "$name" win64 90 "${build[win64]}/tarvo2_win_host.exe" window Tarvo2 $((10 * slow)) close
    local waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < 300 * slow)); do
        sleep 0.1 # the step between two looks, inside the wait
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null
        fail "$name: still running $((30 * slow)) s after its window closed"
    else
        wait "$pid"
        unix_status $? "$started" 180 Tarvo2.exe
        local status=$?
        if ((status == killed_at_exit)); then
            ok "$name: quits after its window closed (its status lost: Wine's server killed its Unix process as it exited)"
        else
            expect "$name: quits with status 0 after its window closed" test "$status" -eq 0
        fi
    fi
    local prefs="$appdata/Vesker/Tarvo2.xml"
    expect "$name: writes its preferences when closed (Vesker\\Tarvo2.xml in the application data)" test -s "$prefs"
    # The audio device it opened (ALSA's null device through Wine's audio drivers), as the
    # preferences keep it.
    local setup type output
    setup=$(grep 'name="AudioSetup"' "$prefs" 2>/dev/null)
    type=$(echo "$setup" | sed -n 's/.* deviceType="\([^"]*\)".*/\1/p')
    output=$(echo "$setup" | sed -n 's/.* audioOutputDeviceName="\([^"]*\)".*/\1/p')
    if [[ -n "$type" && -n "$output" ]]; then
        ok "$name: opened an audio device (\"$type\", output \"$output\")"
    elif grep -q "No audio device could be opened" "$work/standalone-$arch.log"; then
        ok "$name: says that no audio device could be opened"
    else
        fail "$name: neither an audio device in its preferences' AudioSetup nor its message that none opened"
    fi
}

echo
echo "== The standalone program under Wine"
for arch in $standalone_arches; do
    standalone_checks "$arch"
done

if [[ -n $win32_vm ]]; then
    echo
    win32_vm_collect
fi

echo
if [[ -n $in_vm ]]; then
    echo "== win32 in the VM: $passed passed, $failed failed"
else
    echo "== Windows builds: $passed passed, $failed failed"
fi
[[ $failed -eq 0 ]]
