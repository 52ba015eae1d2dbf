#!/usr/bin/env bash
# Environment command benchmarks, each against a baseline measured in the same
# run with alternating whole-process runs:
#  1. start-up: quillet on the README example against `cat` of the same file;
#  2. a large file: `quillet environment` on the generated JSON file against a
#     simdjson program that prints the same listing (outputs are compared).
#   bench/run_env.sh [SIZE_MB] [RUNS] [STARTUP_RUNS]   defaults: 60, 11, 300
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-60}
runs=${2:-11}
startup_runs=${3:-300}

./setup.sh
cmake --build out/build -j2 --target quillet reference_env_simdjson peak_rss >/dev/null
quillet=out/build/quillet/quillet
example=../examples/app.json

echo "start-up: README example against cat"
python3 compare.py --runs "$startup_runs" \
  "quillet" "$quillet environment -c $example -e dev -p app_" "cat" "cat $example"

file="out/config-${size_mb}mb.json"
[ -f "$file" ] || python3 generate.py "$file" "$size_mb"
echo "environment -e dev -s platform,catalog on the generated file"
python3 compare.py --runs "$runs" --size-of "$file" --same-output --peak-helper out/build/peak_rss \
  "quillet" "$quillet environment -c $file -e dev -s platform,catalog" \
  "simdjson reference" "out/build/reference_env_simdjson $file dev platform catalog"
