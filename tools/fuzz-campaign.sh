#!/usr/bin/env bash
# A long fuzzing campaign: every target for HOURS hours in all, FUZZ_JOBS at a
# time (one per core by default), growing the corpora kept in fuzz/corpus/campaign/<target>. Crashing
# inputs stay in build-fuzz/<target>-crash-*; each one becomes a regression
# test named after its fault.
#   tools/fuzz-campaign.sh [HOURS]      default 4
set -euo pipefail
cd "$(dirname "$0")/.."
hours=${1:-4}
count=$(ls fuzz/*_fuzzer.cpp | wc -l)
jobs=${FUZZ_JOBS:-$(nproc)}
per_target=$((hours * 3600 * jobs / count))
exec tools/fuzz-ci.sh "$per_target" fuzz/corpus/campaign
