#!/usr/bin/env bash
# Builds the release artefacts on a Debian 12 amd64 machine: the static
# quillet binary for amd64 (natively, in build/) and for arm64 (with Debian's
# cross compiler against the arm64 packages of the libraries, in
# build/release-arm64), tests both, and writes to OUTDIR, for each
# architecture, the .deb and a .tar.gz of the installed files, and one
# SHA256SUMS over all of them. Run as root (or with sudo available).
#   tools/release.sh [--no-native-tests] [OUTDIR]     OUTDIR: build/release
# --no-native-tests leaves out the amd64 test suite, for a caller that has
# just run it on the same build (.ci/run); the arm64 tests always run.
#
# The arm64 binary runs its tests under qemu's user-mode emulator: the amd64
# test binary of build/ starts it through build/release-arm64/quillet-run
# (QUILLET_TEST_BINARY), so every whole-program test, the real-shell and
# 2 GiB file ones included, runs the arm64 binary; the unit tests in that run
# are the amd64 ones again. The terminal tests (completion typed into bash,
# zsh and fish under tmux) stay amd64-only: they take half the time under
# the emulator, the scripts they drive are the same bytes on both (checked
# below), and the completion requests those scripts send run on arm64 in the
# request tests. The package test runs once per architecture on its .deb.
set -euo pipefail
cd "$(dirname "$0")/.."

native_tests=1
if [ "${1:-}" = --no-native-tests ]; then
  native_tests=0
  shift
fi
out=${1:-build/release}
arm=build/release-arm64

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
dpkg --print-foreign-architectures | grep -qx arm64 || $sudo dpkg --add-architecture arm64
tools/install-packages.sh g++-aarch64-linux-gnu libfyaml-dev:arm64 libutf8proc-dev:arm64 \
  qemu-user-static lintian file

tools/bootstrap.sh --tests
if ((native_tests)); then
  ctest --test-dir build --output-on-failure -j "$(nproc)"
fi

# GCC 12's arm64 C++ library, inlined into one vector copy, trips a
# -Wnull-dereference that the amd64 build does not see, so warnings are not
# errors in this build; the amd64 builds keep them as errors.
cmake -S . -B "$arm" -DCMAKE_TOOLCHAIN_FILE=tools/aarch64-toolchain.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF -DQUILLET_WERROR=OFF >/dev/null
cmake --build "$arm" -j "$(nproc)"
file -b "$arm/quillet" | grep -q 'ARM aarch64.*statically linked' ||
  { echo "release: $arm/quillet is not a static arm64 binary" >&2; exit 1; }
for file in quillet.1.gz bash/quillet zsh/_quillet fish/quillet.fish; do
  cmp -s "build/generated/$file" "$arm/generated/$file" ||
    { echo "release: the arm64 binary writes another $file" >&2; exit 1; }
done
QUILLET_TEST_BINARY=$PWD/$arm/quillet-run ctest --test-dir build --output-on-failure \
  -j "$(nproc)" -E '^package$|TerminalShellTest'
# The amd64 .deb's package test is part of the native suite.
tests/package_test.sh "$arm" /usr/bin/qemu-aarch64-static

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# Timestamps of the tarballs: the last commit's, so a rebuild gives the same bytes.
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)

# A tarball holds the tree `cmake --install` lays out, so it unpacks into a
# prefix such as /usr/local; the licences of GPL and LGPL, which the .deb
# finds in /usr/share/common-licenses, travel with it.
tarball() {
  local build=$1 arch=$2
  local name=quillet-$version-linux-$arch
  local root=$stage/$name
  cmake --install "$build" --prefix "$root" --strip >/dev/null
  rm -rf "$root/share/lintian"
  cp LICENSE "$root/share/doc/quillet/LICENSE"
  mkdir -p "$root/share/doc/quillet/licenses"
  cp /usr/share/common-licenses/{GPL-2,GPL-3,LGPL-2.1} "$root/share/doc/quillet/licenses/"
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
}

# Unpacks a tarball and checks it holds what the README says, with a binary
# that prints the bundled example's listing as the amd64 build does.
check_tarball() {
  local name=$1
  shift
  local dir=$stage/check
  rm -rf "$dir"
  mkdir -p "$dir"
  tar -xzf "$out/$name.tar.gz" -C "$dir" --strip-components=1
  for file in bin/quillet share/man/man1/quillet.1.gz share/bash-completion/completions/quillet \
      share/zsh/vendor-completions/_quillet share/fish/vendor_completions.d/quillet.fish \
      share/doc/quillet/README.md share/doc/quillet/LICENSE share/doc/quillet/copyright; do
    [ -f "$dir/$file" ] || { echo "release: $name.tar.gz lacks $file" >&2; exit 1; }
  done
  [ "$("$@" "$dir/bin/quillet" environment -c examples/app.json -e dev)" = \
    "$(build/quillet environment -c examples/app.json -e dev)" ] ||
    { echo "release: the binary of $name.tar.gz prints another listing" >&2; exit 1; }
}

for build in build "$arm"; do
  rm -rf "$build/package"
  (cd "$build" && cpack -G DEB >/dev/null)
  cp "$build"/package/*.deb "$out/"
done
tarball build amd64
tarball "$arm" arm64
check_tarball "quillet-$version-linux-amd64"
check_tarball "quillet-$version-linux-arm64" /usr/bin/qemu-aarch64-static
(cd "$out" && sha256sum -- *.deb *.tar.gz >SHA256SUMS)
echo "release: artefacts in $out"
ls -l "$out"
