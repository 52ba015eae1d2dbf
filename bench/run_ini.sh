#!/usr/bin/env bash
# INI benchmark, two measurements in one run:
#  1. the same configuration as INI and as JSON, each loaded by the store and
#     one section walked: the INI reader should be at least as fast (ratio <= 1);
#  2. INI files with references (own section, parent section, DEFAULT) at one
#     and at two times the size: expansion and section splitting stay linear
#     when the ratio of the larger to the smaller is at most 2.2.
#   bench/run_ini.sh [SIZE_MB] [RUNS]      defaults: 16 MB, 11 runs each
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-16}
runs=${2:-11}

./setup.sh
cmake --build out/build -j2 --target store_load >/dev/null

json="out/config-${size_mb}mb.json"
ini="out/config-${size_mb}mb.ini"
refs="out/config-${size_mb}mb-refs.ini"
refs2="out/config-$((size_mb * 2))mb-refs.ini"
[ -f "$json" ] || python3 generate.py "$json" "$size_mb"
[ -f "$ini" ] || python3 generate_ini.py "$ini" "$size_mb"
[ -f "$refs" ] || python3 generate_ini.py "$refs" "$size_mb" --references
[ -f "$refs2" ] || python3 generate_ini.py "$refs2" "$((size_mb * 2))" --references

echo "INI against JSON, same configuration (want ratio <= 1):"
python3 compare.py --runs "$runs" --size-of "$ini" \
  "ini reader" "out/build/store_load $ini platform" \
  "json reader" "out/build/store_load $json platform"
echo "INI with references, twice the size against once (want ratio <= 2.2):"
python3 compare.py --runs "$runs" --size-of "$refs2" \
  "ini refs 2x" "out/build/store_load $refs2 platform" \
  "ini refs 1x" "out/build/store_load $refs platform"
