#!/usr/bin/env bash
# Builds the .deb, installs it with dpkg into a scratch root, and checks what
# a user gets: the binary runs, man finds a warning-free page, and bash
# completes from the installed script with the installed binary.
#   tests/package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -f "$deb" Depends | grep -q . && fail "the package declares dependencies"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-script-chrootless --log=/dev/null -i "$deb" >/dev/null

installed=$root/usr/bin/quillet
[ "$("$installed" --help)" = "$("$build/quillet" --help)" ] || fail "quillet --help differs"

page=$(man -M "$root/usr/share/man" -w quillet) || fail "man -w finds no page"
[ "$page" = "$root/usr/share/man/man1/quillet.1" ] || fail "man -w found $page"
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"

completions=$(PATH="$root/usr/bin:$PATH" bash --norc -c '
  source "$1"
  COMP_LINE="quillet env"; COMP_POINT=${#COMP_LINE}
  COMP_WORDS=(quillet env); COMP_CWORD=1
  __quillet_complete quillet env quillet
  printf "%s\n" "${COMPREPLY[@]}"' bash "$root/usr/share/bash-completion/completions/quillet")
[ "$completions" = "environment" ] || fail "bash completed: $completions"
echo "package: installed and checked"
