#!/usr/bin/env bash
# Java properties and dotenv benchmarks, each against a baseline measured in
# the same run with alternating whole-process runs of store_load:
#  1. the configuration of generate.py as a properties file and as a dotenv
#     file, against the JSON reader on the same configuration (target: ratio
#     at most 1.00);
#  2. reference expansion and key splitting: a file of references at twice
#     the size against the same kind of file at the size (target: ratio at
#     most 2.20).
#   bench/run_lines.sh [SIZE_MB] [RUNS]      defaults: 16 MB, 11 runs each
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-16}
runs=${2:-11}
double_mb=$((size_mb * 2))

./setup.sh
cmake --build out/build -j2 --target store_load >/dev/null
load=out/build/store_load

json="out/config-${size_mb}mb.json"
[ -f "$json" ] || python3 generate.py "$json" "$size_mb"
for form in properties dotenv; do
  ext=$form
  [ "$form" = dotenv ] && ext=env
  file="out/config-${size_mb}mb.$ext"
  [ -f "$file" ] || python3 generate_lines.py config "$form" "$file" "$size_mb"
  echo "$form: the same configuration as $json"
  python3 compare.py --runs "$runs" --size-of "$file" \
    "$form reader" "$load $file platform" "JSON reader" "$load $json platform"
done

for form in properties dotenv; do
  ext=$form
  [ "$form" = dotenv ] && ext=env
  single="out/references-${size_mb}mb.$ext"
  double="out/references-${double_mb}mb.$ext"
  [ -f "$single" ] || python3 generate_lines.py references "$form" "$single" "$size_mb"
  [ -f "$double" ] || python3 generate_lines.py references "$form" "$double" "$double_mb"
  echo "$form: references at ${double_mb} MB against ${size_mb} MB"
  python3 compare.py --runs "$runs" --size-of "$double" \
    "${double_mb} MB" "$load $double group_0000" "${size_mb} MB" "$load $single group_0000"
done
