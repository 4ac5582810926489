#!/usr/bin/env bash
# The AVX forms of the kernels live in files of their own, compiled with -mavx. An inline
# function or template that such a file emits as a weak symbol could be the copy the linker
# keeps for every caller, and would then run AVX instructions on processors without AVX. This
# fails when an AVX object of the given static libraries defines any weak or unique symbol.
set -u
status=0
for lib in "$@"; do
    found=$(nm -A -C --defined-only "$lib" 2>/dev/null |
        awk -F: '$2 ~ /(Avx|_avx)\.cpp\.o$/' |
        awk '$2 ~ /^[WVu]$/ && $3 !~ /^DW\.ref\./' | sed 's/^/  /')
    if [ -n "$found" ]; then
        echo "$lib: AVX objects define shared symbols:"
        echo "$found"
        status=1
    fi
    members=$(ar t "$lib" | grep -c -E '(Avx|_avx)\.cpp\.o$')
    echo "$lib: $members AVX objects checked"
done
exit $status
