#!/usr/bin/env bash
# The YAML reader on five shapes of file (see generate_yaml.py): per shape,
# `quillet environment -e dev` (with the shape's scopes) on a file of about
# SIZE_MB against reference_yaml_events, libfyaml's bare event loop taking
# the file through the library's own file input, and quillet on the file at
# twice the size, alternating in one run (format_row.py). One row per shape:
# median CPU/wall times, their ratio (target 1.5), quillet's peak memory over
# the file size (target 3) and the CPU/wall growth at twice the size
# (target 2.1). Files are generated once into bench/out and reused.
#   bench/run_yaml_shapes.sh [SIZE_MB] [RUNS] [SHAPE...]
#   defaults: 16 MB, 11 runs, every shape (platform output keys deep long)
set -euo pipefail
cd "$(dirname "$0")"
size=${1:-16}
runs=${2:-11}
shift $(($# < 2 ? $# : 2))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(platform output keys deep long)

./setup.sh
cmake --build out/build -j2 --target quillet measure reference_yaml_events >/dev/null
quillet=out/build/quillet/quillet

# file SHAPE SIZE_MB: the generated file's path, made when missing.
file() {
  local path="out/yaml-$1-$2mb.yaml"
  [ -f "$path" ] || { python3 generate_yaml.py "$path.part" "$2" "$1" && mv "$path.part" "$path"; }
  echo "$path"
}

echo "YAML, median of $runs alternating runs; ratios quillet/reference as cpu/wall; verdict on cpu"
python3 format_row.py --header
for shape in "${shapes[@]}"; do
  scopes=""
  [ "$shape" = platform ] && scopes="-s platform,catalog"
  single=$(file "$shape" "$size")
  double=$(file "$shape" $((size * 2)))
  python3 format_row.py --measure out/build/measure --runs "$runs" --format "$shape" \
    --file "$single" --time-target 1.5 \
    --quillet "$quillet environment -c $single -e dev $scopes" \
    --reference "out/build/reference_yaml_events $single" \
    --peak-rule file-times --peak-target 3 \
    --double "$quillet environment -c $double -e dev $scopes" --growth-target 2.1
done
