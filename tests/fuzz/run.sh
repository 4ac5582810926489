#!/usr/bin/env bash
# Builds the fuzz targets of the XML readers (clang, libFuzzer, ASan, UBSan) in build-fuzz,
# replays the regression inputs through every target, then fuzzes each target for the given
# number of seconds (default 15) from a corpus seeded with the real files.
#   tests/fuzz/run.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_PER_TARGET=${1:-15}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
TARGETS=(fuzz_chunk fuzz_program fuzz_bank fuzz_partset fuzz_program_change_list fuzz_preferences)

if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARVO2_FUZZ=ON
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"

WORK="$BUILD_DIR/corpus"
SEEDS=tests/fuzz/corpus
mkdir -p "$WORK/generated"

# Large regression inputs, made here instead of checked in.
perl -e 'print "<Program Version=\"2\" Application=\"Tarvo2\"><Parameters"; print " a$_=\"0.5\"" for 1..10000; print "/></Program>"' \
    > "$WORK/generated/ten_thousand_attributes.xml"
perl -e 'print "<a>" x 200000' > "$WORK/generated/deep_open.xml"
perl -e 'print "<a>" x 200000, "</a>" x 200000' > "$WORK/generated/deep_closed.xml"
perl -e 'print "<P>", "<?x?>t" x 20000, "</P>"' > "$WORK/generated/many_pis_and_texts.xml"
perl -e 'print "<L Application=\"Tarvo2\"><Links>", "<Link Name=\"n\" Url=\"[User]/big.xml\"/>" x 128, "</Links></L>"' \
    > "$WORK/generated/links_to_one_file.xml"

# A host chunk around a text: magic "VC2!", 32-bit little-endian length, the text, two zero bytes.
make_chunk() {
    local n
    n=$(stat -c %s "$1")
    {
        printf 'VC2!'
        printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
        cat "$1"
        printf '\0\0'
    } > "$2"
}
mkdir -p "$WORK/chunk_seeds"
for f in "$SEEDS"/program/* "$SEEDS"/bank/* "$SEEDS"/regressions/* "$WORK"/generated/*; do
    make_chunk "$f" "$WORK/chunk_seeds/$(basename "$f").chunk"
done

seeds_of() {
    case "$1" in
        fuzz_chunk) echo "$WORK/chunk_seeds" ;;
        fuzz_program) echo "$SEEDS/program" ;;
        fuzz_bank) echo "$SEEDS/bank resources" ;;
        fuzz_partset) echo "$SEEDS/partset resources" ;;
        fuzz_program_change_list) echo "$SEEDS/program_change_list" ;;
        fuzz_preferences) echo "$SEEDS/preferences" ;;
    esac
}

# Every input given must be run: a replay that ran fewer (none found, a target that stopped
# early) fails.
shopt -s nullglob
REPLAY_INPUTS=("$SEEDS"/regressions/* "$WORK"/generated/* "$WORK"/chunk_seeds/*)
shopt -u nullglob
if (( ${#REPLAY_INPUTS[@]} == 0 )); then
    echo "no regression inputs found in $SEEDS/regressions, $WORK/generated or $WORK/chunk_seeds"
    exit 1
fi
for target in "${TARGETS[@]}"; do
    echo "== $target: regression inputs"
    if ! "$BUILD_DIR/$target" -timeout=10 -rss_limit_mb=2048 "${REPLAY_INPUTS[@]}" > "$WORK/replay-$target.log" 2>&1; then
        tail -n 30 "$WORK/replay-$target.log"
        exit 1
    fi
    executed=$(grep -c "^Executed " "$WORK/replay-$target.log" || true)
    if (( executed != ${#REPLAY_INPUTS[@]} )); then
        tail -n 30 "$WORK/replay-$target.log"
        echo "$target ran $executed of the ${#REPLAY_INPUTS[@]} regression inputs"
        exit 1
    fi
    echo "$executed inputs, none failed"
done

# Each target fuzzes for its own time on a core of its own, as many at once as there are cores;
# their reports are printed in the targets' order.
fuzz_target() {
    local target=$1 status=0
    mkdir -p "$WORK/$target"
    # shellcheck disable=SC2046
    "$BUILD_DIR/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$WORK/$target-" "$WORK/$target" $(seeds_of "$target") \
        "$SEEDS/regressions" > "$WORK/$target.log" 2>&1 || status=$?
    echo "$status" > "$WORK/$target.status"
}
jobs_at_once=$(nproc)
running=0
for target in "${TARGETS[@]}"; do
    if (( running >= jobs_at_once )); then
        wait -n || true
        running=$((running - 1))
    fi
    rm -f "$WORK/$target.status"
    fuzz_target "$target" &
    running=$((running + 1))
done
wait || true

found=0
for target in "${TARGETS[@]}"; do
    echo "== $target: ${SECONDS_PER_TARGET} s"
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|==|SUMMARY|Done)" "$WORK/$target.log" || true
    if compgen -G "$WORK/$target-*" > /dev/null; then
        echo "$target found a failing input:" "$WORK/$target"-*
        found=1
    elif [[ $(cat "$WORK/$target.status" 2>/dev/null) != 0 ]] || ! grep -q "^Done " "$WORK/$target.log"; then
        echo "$target did not run to its end (exit status $(cat "$WORK/$target.status" 2>/dev/null || echo none)):"
        tail -n 20 "$WORK/$target.log"
        found=1
    fi
done
if (( found )); then
    exit 1
fi
echo "Fuzzing finished with no finding."
