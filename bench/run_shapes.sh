#!/usr/bin/env bash
# The environment benchmark on every shape of generated file, as one table:
# per shape quillet's wall and CPU time against the simdjson reference program
# (alternating runs in one run, outputs compared byte for byte), peak memory
# over the file size for both, and quillet's time at twice the size over its
# time at the size; then the small-file run against `cat`.
#   bench/run_shapes.sh [SIZE_MB] [RUNS] [STARTUP_RUNS] [SHAPE...]
#   defaults: 60 MB, 7 runs, 300 start-up runs, every shape
# Before every timed run bench/settle fills and frees SETTLE_MB of memory
# (default: twelve times SIZE_MB, above the reference's peak at twice the
# size), so each run finds the machine's free memory in the same state (see
# run_shapes.py); SETTLE_MB=0 runs the programs back to back.
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-60}
runs=${2:-7}
startup_runs=${3:-300}
shift $(($# < 3 ? $# : 3))
settle_mb=${SETTLE_MB:-$((12 * size_mb))}

./setup.sh
cmake --build out/build -j2 --target quillet reference_env_simdjson peak_rss settle >/dev/null
python3 run_shapes.py out/build/quillet/quillet out/build/reference_env_simdjson \
  out/build/peak_rss out/build/settle "$settle_mb" out \
  "$size_mb" "$runs" "$startup_runs" ../examples/app.json "$@"
