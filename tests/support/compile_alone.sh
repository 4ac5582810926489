#!/bin/sh
# Compiles each source of the plug-in's unity build on its own, syntax only, with the command of
# the unit that holds it (cmake/Unity.cmake): a file that compiles only thanks to what a
# neighbour in its unit includes or declares fails here. The precompiled JUCE headers are left
# out as well: each file includes what it uses (and loading them costs more than a file's parse).
#   compile_alone.sh <Ninja build dir> [jobs]
set -eu
build=$1
jobs=${2:-2}
cd "$build"
units=$(ls CMakeFiles/Tarvo2.dir/Unity/unity_*_cxx.cxx 2>/dev/null || true)
if [ -z "$units" ]; then
    echo "no unity units in $build (configured with -DTARVO2_UNITY=OFF, or not generated)"
    exit 1
fi
for unit in $units; do
    # The unit's compile command less the launcher, the dependency file, the precompiled headers
    # and the output.
    command=$(ninja -t commands "$unit.o" | tail -n 1 \
        | sed -e 's/^[^ ]*ccache //' -e 's/ -MD -MT [^ ]* -MF [^ ]*//' -e 's/ -include [^ ]*cmake_pch\.hxx//' -e 's/ -o [^ ]* -c [^ ]*$//')
    sed -n 's/^#include "\(.*\)"$/\1/p' "$unit" | while read -r source; do
        printf '%s -fsyntax-only "%s"\0' "$command" "$source"
    done
done | xargs -0 -P "$jobs" -n 1 sh -c
