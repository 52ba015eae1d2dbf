#!/usr/bin/env bash
# Builds every fuzz target under fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the YAML target with libfyaml built the same
# way from Debian's source package), then runs each for a bounded time from its seed
# corpus (fuzz/corpus and the test fixtures of its format) with its format's
# dictionary. A crash, a leak or a time-out fails the run (exit status 1) and
# prints the path of the input that caused it. Prints one line of executions
# and speed per target.
#   tools/fuzz-ci.sh [SECONDS_PER_TARGET] [CORPUS_ROOT]
# With CORPUS_ROOT, each target reads and grows CORPUS_ROOT/<target> (what
# tools/fuzz-campaign.sh keeps); without it, a scratch copy is used.
# FUZZ_JOBS targets run at once (default: one per core); each target is a
# single process, so the targets share the cores instead of queueing for one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-45}
keep=${2:-}
jobs=${FUZZ_JOBS:-$(nproc)}

packages=(clang libclang-rt-14-dev cmake make pkg-config libfyaml-dev libutf8proc-dev)
tools/install-packages.sh "${packages[@]}"

build=build-fuzz
targets=()
for source in fuzz/*_fuzzer.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("$name")
done
built_at=$SECONDS
# The YAML target links libfyaml built with the same instrumentation, kept
# in $build across runs.
libfyaml=$(tools/build-instrumented-libfyaml.sh "$build")
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUILLET_FUZZ=ON -DQUILLET_SANITIZE=ON \
  -DQUILLET_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_FUZZ_LIBFYAML="$libfyaml" >/dev/null
if ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1; then
  grep -E -A3 'error|Error' "$build/build.log" | head -n 60 >&2
  echo "fuzz: building the targets failed; the log is $build/build.log" >&2
  exit 1
fi
echo "fuzz: built ${#targets[@]} targets in $((SECONDS - built_at)) s"

# Faults of the libraries' own that are known and harmless, each named with
# its reason in its file, are not findings; the caller's options stay.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$PWD/fuzz/ubsan.supp"

# The format a target reads, which names its seeds and its dictionary.
formatOf() {
  case "$1" in
    *_reader_fuzzer) echo "${1%_reader_fuzzer}" ;;
    environment_run_fuzzer | completion_request_fuzzer) echo json ;;
    *) echo "" ;;
  esac
}

# Fixture extensions of a format.
extensionsOf() {
  case "$1" in
    yaml) echo "yaml yml" ;;
    hcl) echo "hcl tfvars" ;;
    properties) echo "properties props prop" ;;
    dotenv) echo "env dotenv" ;;
    *) echo "$1" ;;
  esac
}

# Writes the seeds of a target into directory $2. The whole-run targets take
# their fields before the file, separated by NUL bytes.
seed() {
  local target=$1 into=$2 format files=() extension file i=0
  format=$(formatOf "$target")
  [ -n "$format" ] || return 0
  [ -d "fuzz/corpus/$format" ] && files+=(fuzz/corpus/"$format"/*)
  for extension in $(extensionsOf "$format"); do
    while IFS= read -r file; do files+=("$file"); done < <(
      find tests examples -type f \( -name "*.$extension" -o -name ".$extension" \) 2>/dev/null)
  done
  for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    i=$((i + 1))
    case "$target" in
      environment_run_fuzzer) { printf 'j\0dev\0app_\0default,payments\0'; cat "$file"; } ;;
      completion_request_fuzzer) { printf 's\0'; cat "$file"; } ;;
      *) cat "$file" ;;
    esac >"$into/seed-$i"
  done
}

# Fuzzes one target for $seconds seconds. Prints its executions and speed, or,
# when it fails, the end of its log and the input that made it fail.
runTarget() {
  local target=$1 corpus format log runs speed artifact
  corpus=$(mktemp -d)
  if [ -n "$keep" ]; then
    rmdir "$corpus"
    mkdir -p "$keep/$target"
    corpus=$keep/$target
  fi
  seed "$target" "$corpus"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536
                 -print_final_stats=1 -artifact_prefix="$build/$target-")
  format=$(formatOf "$target")
  [ -f "fuzz/dict/$format.dict" ] && options+=(-dict="fuzz/dict/$format.dict")
  log=$build/$target.log
  if ! "$build/fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    tail -n 60 "$log" >&2
    echo "fuzz: $target failed; its log is $log" >&2
    if [ -n "$artifact" ]; then
      echo "fuzz: $target: reproduce with $build/fuzz/$target $artifact" >&2
    fi
    return 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz: $target: $runs runs in $seconds s ($speed/s)"
  [ -n "$keep" ] || rm -rf "$corpus"
}

# At most $jobs targets at once; every target runs even after one fails, so a
# single CI run reports every finding.
failed=0
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  runTarget "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
if ((failed)); then
  echo "fuzz: a target failed (see above)" >&2
  exit 1
fi
