#!/usr/bin/env bash
# Prepares a Debian 12 machine and builds quillet: installs the packages that are
# missing, configures with CMake and builds. Run as root (or with sudo available).
#   tools/bootstrap.sh                 what the binary needs; builds build/quillet only
#   tools/bootstrap.sh --tests         also the test tools; builds everything in build/
#   tools/bootstrap.sh --sanitize      the test tools; ASan+UBSan build in build-sanitize/,
#                                      with plain allocation (QUILLET_PORTABLE_MEMORY)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
packages=(cmake make g++ pkg-config libfyaml-dev libutf8proc-dev)
if [ -n "$mode" ]; then
  # Tests drive real shells in terminals, read manual pages, check the package
  # with lintian, install it and run the YAML reader under valgrind.
  packages+=(googletest libgtest-dev libgmock-dev dash bash bash-completion zsh fish tmux
             python3 python3-yaml locales man-db lintian valgrind)
fi

tools/install-packages.sh "${packages[@]}"

build=build
target=(--target quillet)
flags=(-DCMAKE_BUILD_TYPE=Release -DQUILLET_WERROR=ON -DQUILLET_TESTS=OFF)
case "$mode" in
  --tests)
    target=()
    flags=(-DCMAKE_BUILD_TYPE=Release -DQUILLET_WERROR=ON -DQUILLET_TESTS=ON)
    ;;
  --sanitize)
    build=build-sanitize
    target=()
    # Plain allocation in place of huge pages and remapping: the sanitizer
    # suite is the build that keeps that fallback working.
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_WERROR=ON -DQUILLET_SANITIZE=ON
           -DQUILLET_TESTS=ON -DQUILLET_PORTABLE_MEMORY=ON)
    ;;
  "") ;;
  *) echo "usage: tools/bootstrap.sh [--tests | --sanitize]" >&2; exit 2 ;;
esac
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${target[@]}"
