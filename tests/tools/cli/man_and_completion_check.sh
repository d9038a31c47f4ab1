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

# File names: the extensions a command reads in any letter case, and the user's shell
# options as they were before, whichever way each was set.
files=$(mktemp -d "${TMPDIR:?TMPDIR names the scratch folder}/completion-XXXXXX")
trap 'rm -rf "$files"' EXIT
touch "$files/a.CF4" "$files/b.pak" "$files/c.json" "$files/d.txt"
for before in "-u extglob -u nocaseglob -u nocasematch" "-s extglob -u nocaseglob -s nocasematch" \
              "-u extglob -s nocaseglob -u nocasematch" "-s extglob -s nocaseglob -s nocasematch"; do
  read -r set1 opt1 set2 opt2 set3 opt3 <<<"$before"
  got=$(bash --norc --noprofile -c '
    source "$1"; shift
    shopt '"$set1 $opt1"'; shopt '"$set2 $opt2"'; shopt '"$set3 $opt3"'
    before=$(shopt -p extglob nocaseglob nocasematch)
    COMP_WORDS=(tpltool extract "$1/"); COMP_CWORD=2
    _tpltool
    printf "%s\n" "${COMPREPLY[@]}" | sort
    [[ $(shopt -p extglob nocaseglob nocasematch) == "$before" ]] ||
      echo "OPTIONS CHANGED: $(shopt -p extglob nocaseglob nocasematch | tr "\n" " ")"' _ "$completion" "$files")
  want=$(printf '%s\n' "$files/a.CF4" "$files/b.pak")
  [[ $got == "$want" ]] || fail "completion with shopt $before: got '$got', not '$want'"
done
echo "man page and completion: ok"
