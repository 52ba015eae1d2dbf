#!/usr/bin/env bash
# TOML benchmark: `quillet environment -e dev` on a generated TOML file of the
# benchmark configuration against a program that only parses it with toml++
# and walks the tree, run alternately; prints median wall times, their ratio
# and each peak memory. Targets: wall at most 1.2 x the reference, peak at
# most the reference's plus one file size.
#   bench/run_toml.sh [SIZE_MB] [RUNS]      defaults: 16 MB, 11 runs each
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-16}
runs=${2:-11}

./setup.sh
cmake --build out/build -j2 --target quillet reference_toml >/dev/null

file="out/config-${size_mb}mb.toml"
[ -f "$file" ] || python3 generate_toml.py "$file" "$size_mb"
python3 compare.py --runs "$runs" --size-of "$file" \
  "quillet" "out/build/quillet/quillet environment -c $file -e dev" \
  "toml++ reference" "out/build/reference_toml $file"
