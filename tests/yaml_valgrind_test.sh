#!/usr/bin/env bash
# Runs the YAML fuzz target, built as a plain dynamically linked program, under
# valgrind over every YAML fixture and seed, all in one process (valgrind's
# start-up costs more than the inputs). Any memory error valgrind reports
# (an invalid read or write, a jump on uninitialised memory, uninitialised
# bytes passed to the system) fails the test. Without valgrind the test is
# skipped (status 77), except in CI (QUILLET_CI=1), where it fails.
#   tests/yaml_valgrind_test.sh REPLAY_BINARY SOURCE_DIR
set -euo pipefail
replay=$1
source_dir=$2
if ! command -v valgrind >/dev/null; then
  if [ -n "${QUILLET_CI:-}" ]; then
    echo "yaml_valgrind: valgrind is not installed" >&2
    exit 1
  fi
  echo "yaml_valgrind: valgrind is not installed; skipped"
  exit 77
fi
mapfile -t inputs < <(
  find "$source_dir/fuzz/corpus/yaml" "$source_dir/tests" "$source_dir/examples" -type f \
    \( -name '*.yaml' -o -name '*.yml' -o -path '*/corpus/yaml/*' \) | sort -u)
if ((${#inputs[@]} == 0)); then
  echo "yaml_valgrind: no inputs found under $source_dir" >&2
  exit 1
fi
# Leaks are LeakSanitizer's part in the sanitizer build; a parser the reader
# keeps on purpose stays reachable anyway.
valgrind -q --error-exitcode=1 --leak-check=no --track-origins=yes "$replay" "${inputs[@]}"
