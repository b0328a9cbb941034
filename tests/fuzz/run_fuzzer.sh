#!/bin/bash
# Runs one libFuzzer target from a scratch copy of its seed corpus.
# usage: run_fuzzer.sh <fuzzer> <seed folder> <work folder> [libFuzzer options...]
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work"
if [ -d "$seeds" ]; then
    cp -r "$seeds"/. "$work"/
fi
# Crash reproducers go next to the work corpus, not into the source tree.
exec "$fuzzer" -artifact_prefix="$work.crash-" -print_final_stats=1 "$@" "$work"
