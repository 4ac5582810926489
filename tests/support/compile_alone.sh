#!/bin/sh
# Compiles each source of the plug-in's unity build on its own, syntax only, with the command of
# the unit that holds it (cmake/Unity.cmake): a file that compiles only thanks to what a
# neighbour in its unit includes or declares fails here. The precompiled JUCE headers are left
# out as well: each file includes what it uses (and loading them costs more than a file's parse).
# A file takes seconds, so the sources are dealt out to several tests that CTest runs side by
# side, each short enough for its limit on a slow or busy machine; this one compiles the files
# whose place in the list, counted from 0, leaves <part> when divided by <parts>.
#   compile_alone.sh <Ninja build dir> [<part> <parts>]
set -eu
build=$1
part=${2:-0}
parts=${3:-1}
cd "$build"
units=$(ls CMakeFiles/Tarvo2.dir/Unity/unity_*_cxx.cxx 2>/dev/null || true)
if [ -z "$units" ]; then
    echo "no unity units in $build (configured with -DTARVO2_UNITY=OFF, or not generated)"
    exit 1
fi
list=$(mktemp)
trap 'rm -f "$list"' EXIT
index=0
checked=0
for unit in $units; do
    # The unit's compile command less the launcher, the dependency file, the precompiled headers
    # and the output.
    command=$(ninja -t commands "$unit.o" | tail -n 1 \
        | sed -e 's/^[^ ]*ccache //' -e 's/ -MD -MT [^ ]* -MF [^ ]*//' -e 's/ -include [^ ]*cmake_pch\.hxx//' -e 's/ -o [^ ]* -c [^ ]*$//')
    sed -n 's/^#include "\(.*\)"$/\1/p' "$unit" >"$list"
    while read -r source; do
        if [ $((index % parts)) -eq "$part" ]; then
            sh -c "$command -fsyntax-only \"$source\"" </dev/null || { echo "does not compile alone: $source"; exit 1; }
            checked=$((checked + 1))
        fi
        index=$((index + 1))
    done <"$list"
done
# A part that found no file to compile has checked nothing.
if [ "$checked" -eq 0 ]; then
    echo "part $part of $parts: none of the $index sources is this part's"
    exit 1
fi
echo "part $part of $parts: $checked of the $index sources compile alone"
