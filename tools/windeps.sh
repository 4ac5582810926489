#!/usr/bin/env bash
# Builds static libpng and libjpeg-turbo for Windows from Debian's source packages, for the
# Windows builds (Debian's JUCE takes them, with zlib, from the system; libz-mingw-w64-dev has
# zlib). Nothing of it is kept in the repository.
#
#   tools/windeps.sh <folder> <triple>...     e.g. tools/windeps.sh build-windeps x86_64-w64-mingw32
#
# Installs into <folder>/<triple>/{include,lib}; the sources are fetched once into <folder>/src.
# A triple whose libraries are there already is skipped. Needs a deb-src entry for bookworm
# (.ci/packages.sh adds one when run as root).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 2 ]]; then
    echo "usage: $0 <folder> <triple>..." >&2
    exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
jobs=${TARVO2_WINDEPS_JOBS:-$(nproc)}

toolchain_of() {
    case "$1" in
        x86_64-w64-mingw32) echo "$here/cmake/windows/x64.cmake" ;;
        i686-w64-mingw32) echo "$here/cmake/windows/x86.cmake" ;;
        *) echo "unknown triple $1" >&2; return 1 ;;
    esac
}

fetch_sources() {
    local src="$out/src"
    if [[ -f "$src/.fetched" ]]; then
        return 0
    fi
    rm -rf "$src"
    mkdir -p "$src"
    # "/bookworm": bookworm-security's newer libpng answers 404 for its source files here.
    if ! (cd "$src" && apt-get source -q libpng1.6/bookworm libjpeg-turbo/bookworm); then
        source "$here/.ci/packages.sh"
        tarvo2_add_source_entries
        apt-get update -q
        (cd "$src" && apt-get source -q libpng1.6/bookworm libjpeg-turbo/bookworm)
    fi
    touch "$src/.fetched"
}

build_triple() {
    local triple=$1 prefix="$out/$1"
    if [[ -f "$prefix/.built" ]]; then
        return 0
    fi
    local toolchain zlib_root
    toolchain=$(toolchain_of "$triple")
    zlib_root=$(dirname "$(dirname "$(realpath "$("$triple-gcc-posix" -print-file-name=libz.a)")")")
    if [[ ! -f "$zlib_root/lib/libz.a" ]]; then
        echo "no libz.a for $triple (package libz-mingw-w64-dev)" >&2
        return 1
    fi
    local png jpeg
    png=$(echo "$out"/src/libpng1.6-*/)
    jpeg=$(echo "$out"/src/libjpeg-turbo-*/)
    rm -rf "$out/build-$triple" "$prefix"
    # Compiler flags of their own: the toolchain file's (SSE2 on x86), no more.
    cmake -S "$png" -B "$out/build-$triple/png" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="$zlib_root/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib_root/include" >/dev/null
    cmake --build "$out/build-$triple/png" -j "$jobs" --target install >/dev/null
    cmake -S "$jpeg" -B "$out/build-$triple/jpeg" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF >/dev/null
    cmake --build "$out/build-$triple/jpeg" -j "$jobs" --target install >/dev/null

    # JUCE defines JPEG_INTERNALS, so jpeglib.h reads jpegint.h, which the install leaves out.
    cp "$jpeg/jpegint.h" "$prefix/include/"
    # JUCE reads jpeglib.h inside a namespace after <windows.h>; the Windows jconfig.h then skips
    # its "boolean" typedef (rpcndr.h's is outside that namespace). The type is the same
    # unsigned char either way, so the library's interface does not change.
    local jconfig="$prefix/include/jconfig.h"
    if ! grep -q '^#ifndef __RPCNDR_H__' "$jconfig"; then
        echo "$jconfig: the '#ifndef __RPCNDR_H__' line is gone; check the boolean typedef" >&2
        return 1
    fi
    sed -i 's/^#ifndef __RPCNDR_H__.*/#if 1 \/* boolean always: see tools\/windeps.sh *\//' "$jconfig"
    rm -rf "$out/build-$triple"
    touch "$prefix/.built"
    echo "windeps: libpng and libjpeg-turbo for $triple in $prefix"
}

need=()
for triple in "$@"; do
    toolchain_of "$triple" >/dev/null
    [[ -f "$out/$triple/.built" ]] || need+=("$triple")
done
if [[ ${#need[@]} -eq 0 ]]; then
    exit 0
fi
fetch_sources
for triple in "${need[@]}"; do
    build_triple "$triple"
done
