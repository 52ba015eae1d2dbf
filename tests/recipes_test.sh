#!/usr/bin/env bash
# Runs every recipe of examples/recipes against the bundled example, the way
# its tool would, and checks that the README shows each recipe as it is.
#   tests/recipes_test.sh QUILLET_BINARY SOURCE_DIR
# QUILLET_TEST_BINARY, when set, names another binary to test in its place.
set -euo pipefail
binary=${QUILLET_TEST_BINARY:-$1}
source_dir=$(cd "$2" && pwd)
recipes=$source_dir/examples/recipes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/config"
ln -s "$binary" "$work/bin/quillet"
cp "$source_dir/examples/app.json" "$work/config/app.json"
export PATH="$work/bin:$PATH" HOME="$work"
cd "$work"
expected="deploying to localhost:8080"

for recipe in github-env.sh gitlab-ci.yml Makefile Dockerfile deploy.sh; do
  python3 -c 'import sys; sys.exit(open(sys.argv[1]).read() not in open(sys.argv[2]).read())' \
    "$recipes/$recipe" "$source_dir/README.md" || fail "README does not show $recipe as it is"
done

[ "$(sh "$recipes/deploy.sh" dev 2>/dev/null)" = "$expected" ] || fail "deploy.sh"
[ "$(make -s -f "$recipes/Makefile" deploy 2>/dev/null)" = "$expected" ] || fail "Makefile"

# GitLab runs each script line in one shell, in order.
script=$(sed -n 's/^    - //p' "$recipes/gitlab-ci.yml")
[ "$(CI_ENVIRONMENT_NAME=dev sh -ec "$script" 2>/dev/null)" = "$expected" ] || fail "gitlab-ci.yml"

# Docker runs a RUN line of shell form with /bin/sh -c.
run=$(sed -n 's/^RUN //p' "$recipes/Dockerfile")
[ "$(sh -c "$run" 2>/dev/null)" = "building for db.example.com:5432" ] || fail "Dockerfile"

# GitHub reads NAME<<DELIMITER blocks back; a multi-line value must survive,
# also one whose second line looks like an export line.
cat >"$work/config/multi.json" <<'JSON'
{"defaults": {"dev": {"motd": "line one\nexport APP_EVIL=\"x\"\nline three", "host": "h"}}}
JSON
export GITHUB_ENV=$work/github_env
: >"$GITHUB_ENV"
sh "$recipes/github-env.sh" dev config/multi.json 2>/dev/null
read_back=$(awk '
  delimiter == "" && /<</ { split($0, part, "<<"); name = part[1]; delimiter = part[2]; value = ""; n = 0; next }
  delimiter != "" && $0 == delimiter { printf "%s=[%s]\n", name, value; delimiter = ""; next }
  delimiter != "" { value = (n++ ? value "\n" : "") $0 }' "$GITHUB_ENV")
want=$(printf 'APP_HOST=[h]\nAPP_MOTD=[line one\nexport APP_EVIL="x"\nline three]')
[ "$read_back" = "$want" ] || fail "github-env.sh wrote: $read_back"
echo "recipes: all ran as the README shows"
