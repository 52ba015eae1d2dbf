#!/usr/bin/env bash
# Prepares a Debian 12 machine and builds quillet: installs the packages that are
# missing, configures with CMake and builds. Run as root (or with sudo available).
#   tools/bootstrap.sh                 release build in build/
#   tools/bootstrap.sh --sanitize      ASan+UBSan build in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ pkg-config libfyaml-dev libtomlplusplus-dev libutf8proc-dev
          googletest libgtest-dev libgmock-dev python3-yaml dash bash bash-completion zsh fish tmux)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=build
flags=(-DCMAKE_BUILD_TYPE=Release -DQUILLET_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_WERROR=ON -DQUILLET_SANITIZE=ON)
fi
cmake -S . -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
