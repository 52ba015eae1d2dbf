#!/usr/bin/env bash
# Installs what the comparison chart needs (jq, yq, PyYAML, python-dotenv,
# matplotlib: benchmark tools only, never needed to build or run quillet),
# then draws it.
#   bench/chart.sh [SIZE_MB] [RUNS]       writes doc/performance.png
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh jq yq python3-yaml python3-dotenv python3-matplotlib
[ -x build/quillet ] || tools/bootstrap.sh
/usr/bin/python3 bench/chart.py build/quillet "${1:-8}" "${2:-5}" doc/performance.png
