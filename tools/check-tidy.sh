#!/usr/bin/env bash
# Runs the project's .clang-tidy checks, each of which is an error, over the
# program's own sources (src/, tests excepted: they are checked by running)
# and the headers they include, from a configured build's
# compile_commands.json. Fails on any finding, naming file and line.
#   tools/check-tidy.sh [BUILD_DIR]   default: build
# TIDY_JOBS sets how many files are checked at once (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v run-clang-tidy >/dev/null || tools/install-packages.sh clang-tidy
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json" >&2; exit 2; }
run-clang-tidy -quiet -p "$build" -j "${TIDY_JOBS:-$(nproc)}" -header-filter="^$PWD/src/" \
  "^$PWD/src/(?!.*_test\.cpp$)" >"$build/clang-tidy.log" 2>&1 || {
  # Without the terminal colours, one line per finding.
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E "(error|warning):" | sort -u >&2 ||
    cat "$build/clang-tidy.log" >&2
  exit 1
}
