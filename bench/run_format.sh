#!/usr/bin/env bash
# Speed of the readers besides JSON: one table row per format, each measured
# against its own baseline in the same run with alternating whole-process
# runs (see format_row.py; verdicts use median CPU time, wall time beside).
#
#   format     quillet side                      baseline                      targets
#   yaml       environment -e dev on .yaml       libfyaml event loop alone     time 1.5x, peak 3x file
#   toml       store load of .toml               store load of the same JSON   time 1.5x, growth 2.1x
#   hcl        store load of .hcl                store load of the same TOML   time 1.0x
#   ini        store load of .ini                store load of the same JSON   time 1.5x, growth 2.2x
#   properties store load of .properties         store load of the same JSON   time 1.5x, growth 2.2x
#   dotenv     store load of .env                store load of the same JSON   time 1.5x, growth 2.2x
#
# SIZE_MB is the size of the format's file. The generators scale the JSON
# model's configuration, whose size in each format differs, so each format
# asks for the configuration that comes out near SIZE_MB in that format (the
# JSON baseline is that same configuration, larger or smaller). Growth: a file
# with references at twice the size against one at the size. Files are
# generated once into bench/out and reused. The YAML row is the platform
# shape only; bench/run_yaml_shapes.sh measures YAML on five shapes.
#   bench/run_format.sh FORMAT|all [SIZE_MB] [RUNS]   defaults: 16 MB (YAML 17), 11 runs
set -euo pipefail
cd "$(dirname "$0")"
format=${1:?usage: run_format.sh FORMAT|all [SIZE_MB] [RUNS]}
size_arg=${2:-}
runs=${3:-11}

./setup.sh
cmake --build out/build -j2 --target quillet store_load measure reference_yaml_events >/dev/null
quillet=out/build/quillet/quillet
load=out/build/store_load

# generate FILE COMMAND...: runs the generator unless FILE exists.
generate() {
  local file=$1
  shift
  [ -f "$file" ] || "$@"
}

row() {
  python3 format_row.py --measure out/build/measure --runs "$runs" "$@"
}

# The configuration size (generate.py's SIZE_MB) whose file in format $1 is
# about $2 MB: the model's configuration takes about 0.78x its JSON size as
# HCL, 0.65x as TOML or INI and 1.25x as properties or dotenv lines.
config_size() {
  case $1 in
    hcl) echo $(($2 * 128 / 100)) ;;
    toml) echo $(($2 * 155 / 100)) ;;
    ini) echo $(($2 * 154 / 100)) ;;
    properties | dotenv) echo $(($2 * 80 / 100)) ;;
    *) echo "$2" ;;
  esac
}

run_one() {
  local name=$1 size=${size_arg:-16}
  local config
  config=$(config_size "$name" "$size")
  local json="out/config-${config}mb.json" double=$((size * 2))
  case $name in
    yaml)
      size=${size_arg:-17}
      local yaml="out/config-${size}mb.yaml"
      generate "$yaml" python3 generate_yaml.py "$yaml" "$size"
      row --format yaml --file "$yaml" --time-target 1.5 \
        --quillet "$quillet environment -c $yaml -e dev" \
        --reference "out/build/reference_yaml_events $yaml" \
        --peak-rule file-times --peak-target 3
      ;;
    toml)
      # The TOML twin of the JSON configuration (generate_toml_twin.py).
      local toml="out/config-${config}mb-twin.toml" double_json="out/config-$((config * 2))mb.json"
      local double_toml="out/config-$((config * 2))mb-twin.toml"
      generate "$json" python3 generate.py "$json" "$config"
      generate "$toml" python3 generate_toml_twin.py twin "$json" "$toml"
      generate "$double_json" python3 generate.py "$double_json" "$((config * 2))"
      generate "$double_toml" python3 generate_toml_twin.py twin "$double_json" "$double_toml"
      row --format toml --file "$toml" --time-target 1.5 \
        --quillet "$load $toml platform" --reference "$load $json platform" \
        --double "$load $double_toml platform" --single "$load $toml platform" --growth-target 2.1
      ;;
    hcl)
      # The TOML twin is written by the HCL generator so both hold the same data.
      local hcl="out/config-${config}mb.hcl" twin="out/config-${config}mb-twin.toml"
      [ -f "$hcl" ] && [ -f "$twin" ] || python3 generate_hcl.py "$hcl" "$twin" "$config"
      row --format hcl --file "$hcl" --time-target 1.0 \
        --quillet "$load $hcl defaults" --reference "$load $twin defaults"
      ;;
    ini)
      local ini="out/config-${config}mb.ini"
      local refs="out/references-${config}mb.ini" refs2="out/references-$((config * 2))mb.ini"
      generate "$json" python3 generate.py "$json" "$config"
      generate "$ini" python3 generate_ini.py "$ini" "$config"
      generate "$refs" python3 generate_ini.py "$refs" "$config" --references
      generate "$refs2" python3 generate_ini.py "$refs2" "$((config * 2))" --references
      row --format ini --file "$ini" --time-target 1.5 \
        --quillet "$load $ini platform" --reference "$load $json platform" \
        --double "$load $refs2 platform" --single "$load $refs platform" --growth-target 2.2
      ;;
    properties | dotenv)
      local ext=$name
      [ "$name" = dotenv ] && ext=env
      local file="out/config-${config}mb.$ext"
      local refs="out/references-${size}mb.$ext" refs2="out/references-${double}mb.$ext"
      generate "$json" python3 generate.py "$json" "$config"
      generate "$file" python3 generate_lines.py config "$name" "$file" "$config"
      generate "$refs" python3 generate_lines.py references "$name" "$refs" "$size"
      generate "$refs2" python3 generate_lines.py references "$name" "$refs2" "$double"
      row --format "$name" --file "$file" --time-target 1.5 \
        --quillet "$load $file platform" --reference "$load $json platform" \
        --double "$load $refs2 group_0000" --single "$load $refs group_0000" --growth-target 2.2
      ;;
    *)
      echo "unknown format: $name (yaml, toml, hcl, ini, properties, dotenv or all)" >&2
      exit 2
      ;;
  esac
}

echo "median of $runs alternating runs; ratios quillet/reference as cpu/wall; verdict on cpu"
python3 format_row.py --header
if [ "$format" = all ]; then
  for name in yaml toml hcl ini properties dotenv; do run_one "$name"; done
else
  run_one "$format"
fi
