#!/usr/bin/env bash
# HCL benchmark: loading a generated HCL file into a configuration store,
# against toml++ parsing the same configuration written as TOML. Builds both
# programs (Release) in bench/out, generates the files once, then runs the
# two alternately and prints median times and their ratio (below 1: the HCL
# load is faster).
#   bench/run_hcl.sh [SIZE_MB] [RUNS]      defaults: 16 MB, 11 runs each
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-16}
runs=${2:-11}

./setup.sh
cmake --build out/build -j2 --target store_load reference_toml >/dev/null

hcl="out/config-${size_mb}mb.hcl"
toml="out/config-${size_mb}mb.toml"
[ -f "$hcl" ] && [ -f "$toml" ] || python3 generate_hcl.py "$hcl" "$toml" "$size_mb"

python3 compare.py --runs "$runs" --size-of "$hcl" \
  "quillet HCL load" "out/build/store_load $hcl defaults" \
  "toml++ parse of the same data" "out/build/reference_toml $toml"
