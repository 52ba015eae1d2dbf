#!/usr/bin/env bash
# Builds the .deb, checks it with lintian, installs it with dpkg into a
# scratch root, and checks what a user gets: the binary runs, man finds a
# warning-free page, the licence is where Debian looks for it, and bash
# completes from the installed script with the installed binary.
#   tests/package_test.sh BUILD_DIR [EMULATOR...]
# With an emulator (a cross build), the installed binary runs under it.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
emulator=("$@")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/*.deb)
dpkg-deb -f "$deb" Depends | grep -q . && fail "the package declares dependencies"

# No error and no warning. What lintian still reports is information only:
#   binary-has-unneeded-section .comment: the compilers' version notes, a few
#     hundred bytes that strip leaves in.
#   spelling-error-in-binary (expresion, indendation, seperator, ment):
#     messages of the YAML library that is linked in, not quillet's own.
#   typo-in-manual-page environement: the help texts say "environements" as
#     they are fixed; the manual page sets them verbatim.
# The package overrides statically-linked-binary, an error for a library
# package but the point of this one (doc/quillet.lintian-overrides says why).
# A sanitizer build links dynamically and is never released; lintian rightly
# finds its package's undeclared libraries, so only a static build is checked.
if ! readelf -d "$build/quillet" | grep -q NEEDED; then
  lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $lintian_out"
fi

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
force=()
((${#emulator[@]})) && force=(--force-architecture)
dpkg --root="$root" --force-not-root --force-script-chrootless "${force[@]}" --log=/dev/null \
  -i "$deb" >/dev/null 2>&1 || fail "dpkg could not install $deb"

installed=$root/usr/bin/quillet
[ "$("${emulator[@]}" "$installed" --help)" = "$("${emulator[@]}" "$build/quillet" --help)" ] ||
  fail "quillet --help differs"

doc=$root/usr/share/doc/quillet
cmp -s "$doc/copyright" "$source_dir/doc/copyright" || fail "the copyright file is not installed"
changelog_version=$(gzip -dc "$doc/changelog.gz" | sed -n '1s/^quillet (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "changelog version $changelog_version is not the package's"

page=$(man -M "$root/usr/share/man" -w quillet) || fail "man -w finds no page"
[ "$page" = "$root/usr/share/man/man1/quillet.1.gz" ] || fail "man -w found $page"
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns: $warnings"

# Under an emulator, bash finds a wrapper named quillet first on the PATH.
bin=$root/usr/bin
if ((${#emulator[@]})); then
  bin=$scratch/bin
  mkdir "$bin"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$installed" >"$bin/quillet"
  chmod +x "$bin/quillet"
fi
completions=$(PATH="$bin:$PATH" bash --norc -c '
  source "$1"
  COMP_LINE="quillet env"; COMP_POINT=${#COMP_LINE}
  COMP_WORDS=(quillet env); COMP_CWORD=1
  __quillet_complete quillet env quillet
  printf "%s\n" "${COMPREPLY[@]}"' bash "$root/usr/share/bash-completion/completions/quillet")
[ "$completions" = "environment" ] || fail "bash completed: $completions"
echo "package: installed and checked"
