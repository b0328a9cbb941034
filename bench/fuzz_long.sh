#!/bin/bash
# Long fuzzing runs of every libFuzzer target (the test suite runs each one
# for a few seconds only).
#
# usage: bench/fuzz_long.sh [seconds per target, default 1800] [target...]
#
# Builds the clang "fuzz" preset, then runs each target from its seeds in
# tests/fuzz/corpus/ plus what earlier long runs found (kept in
# build/fuzz/long-corpus/<target>, never in the source tree). A crash stops
# the run with the reproducer's path; replay it with
#   build/fuzz/tests/fuzz/<target> <reproducer>
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(split_text hex_text profile_writer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for t in "${targets[@]}"; do
    corpus=build/fuzz/long-corpus/$t
    mkdir -p "$corpus"
    echo "== $t: ${seconds}s"
    if ! build/fuzz/tests/fuzz/"$t" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="build/fuzz/long-$t-" \
            "$corpus" tests/fuzz/corpus/"$t"; then
        echo "== $t FAILED; reproducer: build/fuzz/long-$t-*"
        status=1
    fi
done
exit $status
