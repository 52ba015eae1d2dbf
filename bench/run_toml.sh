#!/usr/bin/env bash
# The TOML reader against the JSON reader, as one table: per shape, the store
# load of a TOML file against the store load of the JSON file of the same
# configuration (its twin), alternating whole-process runs (format_row.py;
# verdicts on median CPU time), and the TOML load at twice the size over the
# load at the size. The five shapes of generate.py get TOML twins written by
# generate_toml_twin.py; three shapes only TOML has are written with their
# JSON twins: 100,000 tables of two dotted keys each, arrays of tables under
# distinct names, and arrays of tables nested three deep.
#   targets: time 1.5x the JSON load, growth 2.1x at twice the size
#   bench/run_toml.sh [SIZE_MB] [RUNS] [SHAPE...]   defaults: 16 MB, 7 runs, every shape
set -euo pipefail
cd "$(dirname "$0")"
size=${1:-16}
runs=${2:-7}
shift $(($# < 2 ? $# : 2))
shapes=("$@")
[ ${#shapes[@]} -gt 0 ] || shapes=(output escape keys deep platform tables arrays nested)

./setup.sh
cmake --build out/build -j2 --target store_load measure >/dev/null
load=out/build/store_load

# shape_files SHAPE SIZE: sets json and toml to the shape's twins at SIZE
# (MB for generate.py's shapes; for the TOML shapes SIZE/16 times the base
# count), generating them once into out/.
shape_files() {
  local shape=$1 at=$2
  case $shape in
    tables | arrays | nested)
      local base
      case $shape in
        tables) base=100000 ;;
        arrays) base=50000 ;;
        nested) base=20000 ;;
      esac
      local count=$((base * at / 16))
      json="out/toml-$shape-$count.json" toml="out/toml-$shape-$count.toml"
      [ -f "$toml" ] || python3 generate_toml_twin.py "$shape" "$json" "$toml" "$count"
      ;;
    *)
      json="out/shape-$shape-${at}mb.json" toml="out/shape-$shape-${at}mb.toml"
      [ -f "$json" ] || python3 generate.py "$json" "$at" "$shape"
      [ -f "$toml" ] || python3 generate_toml_twin.py twin "$json" "$toml"
      ;;
  esac
}

section_of() {
  case $1 in
    platform) echo platform ;;
    escape) echo secrets ;;
    tables) echo t0 ;;
    arrays) echo a0 ;;
    nested) echo x ;;
    *) echo defaults ;;
  esac
}

echo "TOML store load against the JSON store load of the same configuration"
echo "median of $runs alternating runs; ratios toml/json as cpu/wall; verdict on cpu"
python3 format_row.py --header
for shape in "${shapes[@]}"; do
  section=$(section_of "$shape")
  shape_files "$shape" $((size * 2))
  double=$toml
  shape_files "$shape" "$size"
  python3 format_row.py --measure out/build/measure --runs "$runs" --format "$shape" \
    --file "$toml" --time-target 1.5 \
    --quillet "$load $toml $section" --reference "$load $json $section" \
    --double "$load $double $section" --single "$load $toml $section" --growth-target 2.1
done
