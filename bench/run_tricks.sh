#!/usr/bin/env bash
# What each memory trick of base/large_array.cpp buys: the build of COMMIT
# with every trick against the same build with one trick taken out, on every
# case of versus.py (alternating runs; ratios all-tricks/without, so 0.90
# means the trick takes 10 % off). The variants:
#   huge-pages    QUILLET_HAVE_HUGE_PAGES=0: no MADV_HUGEPAGE, no 2 MiB alignment
#   unaligned     MADV_HUGEPAGE kept, but AllocateLarge without 2 MiB alignment
#   remap         QUILLET_HAVE_REMAP=0: growing arrays by realloc, not mremap
#   page-release  QUILLET_HAVE_PAGE_RELEASE=0: the JSON reader keeps the source
#   portable      QUILLET_PORTABLE_MEMORY=ON: none of them
# Each is built from `git archive COMMIT` into bench/out/tricks-COMMIT/.
#   bench/run_tricks.sh [COMMIT] [SIZE_MB] [RUNS] [VARIANT...]
#   defaults: HEAD, 17 MB, 7 runs, every variant
set -euo pipefail
cd "$(dirname "$0")"
commit=$(git rev-parse --short "${1:-HEAD}")
size_mb=${2:-17}
runs=${3:-7}
shift $(($# < 3 ? $# : 3))
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(huge-pages unaligned remap page-release portable)
settle_mb=${SETTLE_MB:-$((8 * size_mb))}
root=out/tricks-$commit

./setup.sh
cmake --build out/build -j4 --target peak_rss settle >/dev/null

# build NAME [CMAKE ARGS...]: the bench programs of COMMIT in $root/NAME.
build() {
  local name=$1
  shift
  [ -x "$root/$name/build/store_load" ] && return
  rm -rf "$root/$name/src" && mkdir -p "$root/$name/src"
  git -C .. archive "$commit" | tar -x -C "$root/$name/src"
  if [ "$name" = unaligned ]; then
    # The same huge-page request on memory from plain malloc.
    sed -i 's/std::aligned_alloc(kHugePage, rounded)/std::malloc(rounded)/' \
      "$root/$name/src/src/base/large_array.cpp"
    grep -q "std::malloc(rounded)" "$root/$name/src/src/base/large_array.cpp"
  fi
  cmake -S "$root/$name/src/bench" -B "$root/$name/build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$root/$name/build" -j4 --target quillet store_load >/dev/null
}

build all
for variant in "${variants[@]}"; do
  case $variant in
    huge-pages) build "$variant" -DQUILLET_HAVE_HUGE_PAGES=0 ;;
    unaligned) build "$variant" ;;
    remap) build "$variant" -DQUILLET_HAVE_REMAP=0 ;;
    page-release) build "$variant" -DQUILLET_HAVE_PAGE_RELEASE=0 ;;
    portable) build "$variant" -DQUILLET_PORTABLE_MEMORY=ON ;;
    *) echo "unknown variant $variant" >&2; exit 2 ;;
  esac
  echo "== all tricks / without $variant"
  python3 versus.py "$root/all/build" "$root/$variant/build" out "$size_mb" "$runs" \
    out/build/settle "$settle_mb"
done
