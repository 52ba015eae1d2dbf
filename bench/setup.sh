#!/usr/bin/env bash
# Installs the benchmarks' own dependency (simdjson, for the reference
# programs only) and configures their build in bench/out/build.
set -euo pipefail
cd "$(dirname "$0")"
if ! dpkg-query -W -f='${Status}' libsimdjson-dev 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends libsimdjson-dev
fi
mkdir -p out
cmake -S . -B out/build -DCMAKE_BUILD_TYPE=Release >/dev/null
