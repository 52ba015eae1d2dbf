#!/usr/bin/env bash
# This build against an earlier one, in one run with alternating runs: the
# same commands with this tree's binaries and with those of OLD_SOURCE (a
# checkout of the earlier commit, whose bench/ this script builds). Rows use
# format_row.py, so "quillet" is this build and "reference" the earlier one;
# the verdict asks for at most 1.10x median CPU time.
#   JSON: `quillet environment` on the five shapes of run_shapes.sh
#   YAML, TOML: `quillet environment -e dev` as in run_format.sh
#   HCL, INI, properties, dotenv: the store load of run_format.sh
# The line formats' own targets (against the JSON store load of the same
# configuration, and growth at twice the size) are run_format.sh's rows.
#   bench/run_against.sh OLD_SOURCE [SHAPE_MB] [RUNS]   defaults: 60 MB shapes, 7 runs
set -euo pipefail
cd "$(dirname "$0")"
old_source=$(cd "${1:?usage: run_against.sh OLD_SOURCE [SHAPE_MB] [RUNS]}" && pwd)
shape_mb=${2:-60}
runs=${3:-7}

./setup.sh
cmake --build out/build -j2 --target quillet store_load measure >/dev/null
(cd "$old_source/bench" && ./setup.sh && cmake --build out/build -j2 --target quillet store_load \
  >/dev/null)
new_quillet=out/build/quillet/quillet new_load=out/build/store_load
old_quillet=$old_source/bench/out/build/quillet/quillet
old_load=$old_source/bench/out/build/store_load

generate() {
  local file=$1
  shift
  [ -f "$file" ] || "$@"
}

# row NAME FILE ARGS...: ARGS run with the new binary, then with the old.
row() {
  local name=$1 file=$2 program=$3
  shift 3
  local new old
  case $program in
    quillet) new=$new_quillet old=$old_quillet ;;
    load) new=$new_load old=$old_load ;;
  esac
  python3 format_row.py --measure out/build/measure --runs "$runs" --format "$name" \
    --file "$file" --time-target 1.10 --quillet "$new $*" --reference "$old $*"
}

echo "this build against $old_source: median of $runs alternating runs, ratios new/old cpu/wall"
python3 format_row.py --header
for shape in output escape keys deep platform; do
  file=out/shape-$shape-${shape_mb}mb.json
  generate "$file" python3 generate.py "$file" "$shape_mb" "$shape"
  case $shape in
    escape) scopes=(-s secrets) ;;
    platform) scopes=(-s platform,catalog) ;;
    *) scopes=() ;;
  esac
  row "json-$shape" "$file" quillet environment -c "$file" -e dev "${scopes[@]}"
done
generate out/config-17mb.yaml python3 generate_yaml.py out/config-17mb.yaml 17
row yaml out/config-17mb.yaml quillet environment -c out/config-17mb.yaml -e dev
generate out/config-16mb.toml python3 generate_toml.py out/config-16mb.toml 16
row toml out/config-16mb.toml quillet environment -c out/config-16mb.toml -e dev
hcl=out/config-20mb.hcl
[ -f "$hcl" ] || python3 generate_hcl.py "$hcl" out/config-20mb-twin.toml 20
row hcl "$hcl" load "$hcl" defaults
ini=out/config-24mb.ini
generate "$ini" python3 generate_ini.py "$ini" 24
row ini "$ini" load "$ini" platform
for name in properties dotenv; do
  ext=$name
  [ "$name" = dotenv ] && ext=env
  file=out/config-12mb.$ext
  generate "$file" python3 generate_lines.py config "$name" "$file" 12
  row "$name" "$file" load "$file" platform
done
