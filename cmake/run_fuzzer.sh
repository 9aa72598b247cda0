#!/usr/bin/env bash
# run_fuzzer.sh <fuzzer> <seed folder> <work folder> [libFuzzer flags...]
# Runs one libFuzzer target for $QUILLMAR_FUZZ_SECONDS (4 unless set) on its
# seeds. What it finds goes to the work folder, never to the seeds: new inputs
# to corpus/, a crashing input to crashes/, the whole output to log. Bounded:
# a run that overstays by a minute is stopped, and that fails.
set -uo pipefail
fuzzer=$1 seeds=$2 work=$3
shift 3
seconds=${QUILLMAR_FUZZ_SECONDS:-4}

rm -rf "$work"
mkdir -p "$work/corpus" "$work/crashes"
timeout --kill-after=10 $((seconds + 60)) "$fuzzer" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/crashes/" "$@" "$work/corpus" "$seeds" \
    >"$work/log" 2>&1
rc=$?

runs=$(sed -n 's/^Done \([0-9]*\) runs in .*/\1/p' "$work/log" | tail -n1)
echo "$(basename "$fuzzer"): ${runs:-?} runs in ${seconds} s, exit code $rc"
if [ "$rc" -ne 0 ]; then
    tail -n 60 "$work/log"
    ls "$work/crashes"
fi
exit "$rc"
