#!/usr/bin/env bash
# Builds the installed version of libfyaml from Debian's source package with
# clang, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage
# instrumentation, so that the YAML fuzz target sees into the library (the
# static library Debian ships is not instrumented). Prints the path of the
# static library. The build is kept in OUTPUT_DIR/libfyaml-<version> and
# reused while that version stays installed.
#   tools/build-instrumented-libfyaml.sh OUTPUT_DIR
# Needs Debian's source archive: when apt has no deb-src entry, one is added
# for the running release, the same archive the binary packages come from.
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:?usage: tools/build-instrumented-libfyaml.sh OUTPUT_DIR}")

# Only the library's path goes to standard output.
tools/install-packages.sh clang dpkg-dev m4 make libfyaml-dev >&2
version=$(dpkg-query -W -f='${Version}\n' libfyaml-dev | head -n 1)
into=$output/libfyaml-$version
library=$into/libfyaml.a
if [ -f "$library" ]; then
  echo "$library"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# apt-get source needs a deb-src entry; Debian's images ship only deb ones.
enableSources() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get update -q >&2
}

enableSources
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The exact installed version, so the fuzzed library is the shipped one. A
# source index that is missing or stale is fetched once.
fetch() { (cd "$scratch" && apt-get source -q "libfyaml=$version" >&2); }
fetch || { $sudo apt-get update -q >&2 && fetch; }
source_dir=$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'libfyaml-*' | head -n 1)
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fsanitize=fuzzer-no-link"
(
  cd "$source_dir"
  CC=clang CFLAGS="$flags" ./configure --disable-shared --enable-static --disable-network \
    >"$scratch/configure.log" 2>&1 || { tail -n 20 "$scratch/configure.log" >&2; exit 1; }
  make -C src -j "${BUILD_JOBS:-$(nproc)}" libfyaml.la >"$scratch/make.log" 2>&1 ||
    { tail -n 20 "$scratch/make.log" >&2; exit 1; }
)
mkdir -p "$into"
cp "$source_dir/src/.libs/libfyaml.a" "$library.tmp"
mv "$library.tmp" "$library"
echo "$library"
