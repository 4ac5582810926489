#!/usr/bin/env bash
# How soon the 64-bit Windows standalone program ends after its window's close message, under
# Wine on an X server of its own: each round starts Tarvo2.exe, waits for its window and closes
# it as its close box does (tests/win/win_host.cpp "window ... close"), then prints the times the
# window and the program took. On a quiet machine the program ends well under 1 s; a window left
# to wait for a window manager (Wine waits up to 2 s for each of its five such windows) shows as
# 10 s. tests/win/run.sh checks only that the window goes and the program ends.
#
#   bench/win/standalone_close.sh <win64 build> [rounds 3]
set -uo pipefail
build=$(cd "${1:?usage: standalone_close.sh <win64 build> [rounds]}" && pwd)
rounds=${2:-3}
wine64=/usr/lib/wine/wine64
exe="$build/Tarvo2_artefacts/Release/Standalone/Tarvo2.exe"
host="$build/tarvo2_win_host.exe"
for file in "$exe" "$host"; do
    [[ -f $file ]] || { echo "no $file (build the target tarvo2_windows)" >&2; exit 2; }
done
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME="$work"
printf 'pcm.!default {\n    type null\n}\n' >"$HOME/.asoundrc"
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null; rm -rf "$work"' EXIT
# The test run's X server wrapper and Wine prefix set-up, the same managed-window setting.
"$(dirname "$0")/../../tests/support/with_xvfb.sh" bash -c '
    "$0" wineboot -i >/dev/null 2>&1
    "$0" reg add "HKCU\\Software\\Wine\\AppDefaults\\Tarvo2.exe\\X11 Driver" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    for ((round = 1; round <= $3; ++round)); do
        "$0" "$1" </dev/null >/dev/null 2>&1 &
        program=$!
        "$0" "$2" window Tarvo2 120 close </dev/null 2>/dev/null | tr -d "\r" \
            | sed -n "s/^\(window gone\|program ended\) \([0-9.]*\) s after the close message$/round $round: \1 \2 s/p"
        wait "$program"
    done' "$wine64" "$exe" "$host" "$rounds"
