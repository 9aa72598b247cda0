#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest.
#
# On a busy machine `wine` itself now and then ends with exit code 1 within a
# few milliseconds, before the program has run at all: nothing on standard
# output or error, where every test program writes its first line at once.
# Such a start is made again, at most twice; any run in which the program said
# anything, or that took longer than a start does, counts as it is.
#
# The output goes through files rather than pipes, so that a Wine service
# process started from the test cannot keep ctest waiting on an inherited pipe.
#
#   wine_run.sh <wine> <program.exe> [arguments...]
set -u
wine=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillmar-wine-run.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

for attempt in 1 2 3; do
    started=$(date +%s%N)
    "$wine" "$@" >"$scratch/out" 2>"$scratch/err"
    rc=$?
    took_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    if [ "$rc" -ne 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] &&
        [ "$took_ms" -lt 1000 ] && [ "$attempt" -lt 3 ]; then
        echo "wine_run: wine ended with $rc after $took_ms ms without starting the program; starting it again" >&2
        continue
    fi
    cat "$scratch/out"
    cat "$scratch/err" >&2
    exit "$rc"
done
