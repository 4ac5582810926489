#!/usr/bin/env bash
# Compares two builds of the plug-in in the host bench: runs them in turn, round after round, so
# that the load of a busy machine falls on both alike, then prints for each build the median of
# the rounds' medians and the lowest run of all, in % of a core at 44.1 kHz. The output hashes of
# the two builds are printed too: the same hash means the same sound.
#
#   bench/host/compare_builds.sh BENCH OLD.so NEW.so [rounds 6] [core 3] [seconds 5] [runs 5]
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 BENCH OLD.so NEW.so [rounds] [core] [seconds] [runs]" >&2
    exit 2
fi
bench=$1 old=$2 new=$3
rounds=${4:-6} core=${5:-3} seconds=${6:-5} runs=${7:-5}

results=$(mktemp)
trap 'rm -f "$results"' EXIT

for ((r = 1; r <= rounds; ++r)); do
    for build in old new; do
        so=$old
        [ "$build" = new ] && so=$new
        out=$("$bench" --cpu "$core" "$so" "$seconds" "$runs" 44100)
        median=$(sed -n 's/.*blocks: \([0-9.]*\)% of a core.*/\1/p' <<<"$out")
        lowest=$(sed -n 's/.*lowest \([0-9.]*\)%.*/\1/p' <<<"$out")
        hash=$(sed -n 's/.*output hash of the warm-up blocks \([0-9a-f]*\).*/\1/p' <<<"$out")
        echo "$build $median $lowest $hash" >>"$results"
        echo "round $r $build: median $median%, lowest $lowest%, hash $hash"
    done
done

for build in old new; do
    awk -v b="$build" '$1 == b { m[n++] = $2; if (low == "" || $3 < low) low = $3; h = $4 }
        END {
            for (i = 0; i < n; ++i) for (j = i + 1; j < n; ++j) if (m[j] < m[i]) { t = m[i]; m[i] = m[j]; m[j] = t }
            printf "%s: median of %d rounds %.3f%%, lowest run %.3f%%, hash %s\n", b, n, m[int(n / 2)], low, h
        }' "$results"
done
