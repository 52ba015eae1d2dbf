#!/bin/sh
# Appends the exports of one stage to the file named by $GITHUB_ENV, in the
# NAME<<DELIMITER form that keeps multi-line values whole.
#   github-env.sh STAGE CONFIGS     (CONFIGS as for -c: comma-separated paths)
set -eu
exports=$(quillet environment -c "$2" -e "$1" -p app_) || exit 1
eval "$exports"
printf '%s\n' "$exports" | sed -n 's/^export \([A-Za-z_][A-Za-z0-9_]*\)=".*/\1/p' |
  sort -u | while read -r name; do
    # A line of a multi-line value may look like an export line: skip what
    # the listing did not set.
    eval "[ -n \"\${$name+set}\" ]" || continue
    eval "value=\${$name}"
    delimiter=quillet_$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s<<%s\n%s\n%s\n' "$name" "$delimiter" "$value" "$delimiter"
  done >>"$GITHUB_ENV"
