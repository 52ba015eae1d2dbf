#!/usr/bin/env sh
# Writes the manual page quillet(1): the help texts that the built binary
# prints, set verbatim, followed by the hand-written sections.
#   tools/manpage.sh BINARY SECTIONS VERSION > quillet.1
set -eu
binary=$1
sections=$2
version=$3

# Help text as roff: backslashes escaped, lines that would read as requests
# protected, tabs kept (no-fill mode keeps the layout).
verbatim() {
  printf '.nf\n'
  "$binary" "$@" | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
  printf '.fi\n'
}

printf '.TH QUILLET 1 "" "quillet %s" "User Commands"\n' "$version"
printf '.SH NAME\nquillet \\- print the values of one stage of configuration files as shell exports\n'
printf '.SH SYNOPSIS\n'
printf '.B quillet environment\n.RB \\-c " FILE" [ ,FILE ...]\n.RB \\-e " STAGE"\n'
printf '.RB [ \\-s " SCOPE" [ ,SCOPE ...]]\n.RB [ \\-p " PREFIX" ]\n.br\n'
printf '.B quillet completion\n.IR SHELL\n.br\n.B quillet help\n.RI [ COMMAND ]\n'
printf '.SH DESCRIPTION\n'
verbatim --help
printf '.SH COMMANDS\n.SS environment\n'
verbatim environment --help
printf '.SS completion\n'
verbatim completion --help
cat "$sections"
