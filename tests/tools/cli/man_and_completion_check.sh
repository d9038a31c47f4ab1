#!/usr/bin/env bash
# The manual page renders with man -l and names every command the tool lists; the bash
# completion loads in a plain bash and completes a command name and an option.
set -euo pipefail
tool=$1 page=$2 completion=$3
fail() { echo "FAILED: $*" >&2; exit 1; }

rendered=$(MANPAGER=cat MANWIDTH=100 man -l "$page" 2>&1) || fail "man -l $page: $rendered"
commands=$("$tool" --help | awk '/^Subcommands:/ { on = 1; next } on && !NF { exit } on { print $1 }')
[[ -n $commands ]] || fail "tpltool --help lists no command"
for command in $commands; do
  grep -q -- "tpltool $command" <<<"$rendered" || fail "the manual page does not show the command $command"
done

complete_line() {  # the completions of the words given, the last one being completed
  bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
    _tpltool
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
[[ $(complete_line tpltool in) == info ]] || fail "'tpltool in' does not complete to info"
[[ $(complete_line tpltool pack-c) == pack-comic ]] || fail "'tpltool pack-c' does not complete to pack-comic"
[[ $(complete_line tpltool resize --f) == --fit ]] || fail "'tpltool resize --f' does not complete to --fit"
grep -qx -- --json-lines <<<"$(complete_line tpltool info --json)" || fail "'tpltool info --json' does not offer --json-lines"
echo "man page and completion: ok"
