#!/usr/bin/env bash
# Store benchmark: loading a large JSON file and taking one section, against a
# reference built on simdjson. Builds both programs (Release) in bench/out,
# generates the file once, then runs the two alternately and prints median
# wall times, their ratio and each peak memory.
#   bench/run.sh [SIZE_MB] [RUNS]      defaults: 60 MB, 11 runs each
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-60}
runs=${2:-11}

./setup.sh
cmake --build out/build -j2 --target store_load reference_simdjson peak_rss >/dev/null

file="out/config-${size_mb}mb.json"
[ -f "$file" ] || python3 generate.py "$file" "$size_mb"

python3 compare.py --runs "$runs" --size-of "$file" --same-output --peak-helper out/build/peak_rss \
  "quillet store" "out/build/store_load $file platform" \
  "simdjson reference" "out/build/reference_simdjson $file platform"
