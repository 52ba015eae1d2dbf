#!/usr/bin/env bash
# YAML benchmark: `quillet environment -e dev` on the generated configuration
# written as block-style YAML (about 17 MB) against a bare libfyaml event loop
# over the same file, alternating whole-process runs. Targets: wall time at
# most 1.5x the reference's, peak memory at most 3x the file size.
#   bench/run_yaml.sh [SIZE_MB] [RUNS]      defaults: 17 MB, 11 runs each
set -euo pipefail
cd "$(dirname "$0")"
size_mb=${1:-17}
runs=${2:-11}

./setup.sh
cmake --build out/build -j2 --target quillet reference_yaml_events >/dev/null

file="out/config-${size_mb}mb.yaml"
[ -f "$file" ] || python3 generate_yaml.py "$file" "$size_mb"

python3 compare.py --runs "$runs" --size-of "$file" \
  "quillet" "out/build/quillet/quillet environment -c $file -e dev" \
  "libfyaml event loop" "out/build/reference_yaml_events $file"
