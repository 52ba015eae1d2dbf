#!/usr/bin/env bash
# This build against the build of an earlier commit, on every shape of every
# format (see versus.py): CPU and wall time ratios new/old from alternating
# runs in one run, and both builds' peak memory over the file size. The
# earlier commit is built from `git archive` into bench/out/ref-COMMIT.
#   bench/run_versus.sh [COMMIT] [SIZE_MB] [RUNS] [CASE...]
#   defaults: e5aab54, 17 MB, 9 runs, every case
# SETTLE_MB (default eight times SIZE_MB) as for run_shapes.sh.
set -euo pipefail
cd "$(dirname "$0")"
commit=${1:-e5aab54}
size_mb=${2:-17}
runs=${3:-9}
shift $(($# < 3 ? $# : 3))
settle_mb=${SETTLE_MB:-$((8 * size_mb))}

./setup.sh
cmake --build out/build -j4 --target quillet store_load peak_rss settle >/dev/null
ref=out/ref-$commit
if [ ! -x "$ref/build/store_load" ]; then
  rm -rf "$ref/src" && mkdir -p "$ref/src"
  git -C .. archive "$commit" | tar -x -C "$ref/src"
  cmake -S "$ref/src/bench" -B "$ref/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$ref/build" -j4 --target quillet store_load >/dev/null
fi
python3 versus.py out/build "$ref/build" out "$size_mb" "$runs" out/build/settle "$settle_mb" "$@"
