#!/bin/sh
# The shell completions offer what --help lists: the bash one every option,
# after an option of a few words those words, files after -o and after --;
# the zsh one names every option and is valid zsh (zsh-completion-test.sh
# runs it).
#   completion-test.sh CONVERTER BASH-COMPLETION ZSH-COMPLETION
set -eu
convert=$1 bash_completion=$2 zsh_completion=$3
here=$(dirname "$0")
. "$here/help-options.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
help_options "$convert" > "$tmp/options"
help_choices "$convert" > "$tmp/choices"
[ -s "$tmp/options" ] && [ -s "$tmp/choices" ] || { echo "no options read from $convert --help"; exit 1; }

# What bash offers for the words given, the last being completed: one a line.
offers() {
  bash -c '. "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tavorin_convert; printf "%s\n" "${COMPREPLY[@]}"' \
    "$bash_completion" tavorin-convert "$@" | LC_ALL=C sort -u
}

status=0
fail() { echo "$1"; status=1; }

offers - | grep . > "$tmp/offered" || true
diff -u "$tmp/options" "$tmp/offered" > "$tmp/diff" || { fail "bash offers other options than --help lists:"; cat "$tmp/diff"; }

while read -r name words; do
  echo "$words" | tr '|' '\n' | LC_ALL=C sort -u > "$tmp/want"
  offers "$name" '' > "$tmp/got"
  cmp -s "$tmp/want" "$tmp/got" || fail "after $name bash offers $(tr '\n' ' ' < "$tmp/got")instead of $words"
  # --option=value: bash makes the = a word of its own.
  for rest in "= ''" "="; do
    eval "offers \"\$name\" $rest" > "$tmp/got"
    cmp -s "$tmp/want" "$tmp/got" || fail "after $name= bash offers $(tr '\n' ' ' < "$tmp/got")instead of $words"
  done
done < "$tmp/choices"
[ "$(offers --mode co)" = colour ] || fail "after --mode, co does not complete to colour"

# Files: for -o, for pictures, and after -- even those named like options.
mkdir "$tmp/files" && cd "$tmp/files"
touch photo.png ./-x.bmp
[ "$(offers -o ph)" = photo.png ] || fail "-o ph does not complete to photo.png"
[ "$(offers ph)" = photo.png ] || fail "ph does not complete to photo.png"
[ "$(offers -- -)" = -x.bmp ] || fail "after --, - does not complete to -x.bmp"
cd - > /dev/null

while read -r name; do
  grep -qF -e "$name[" -e "$name=[" "$zsh_completion" || fail "the zsh completion does not name $name"
done < "$tmp/options"
if command -v zsh > /dev/null; then
  zsh -n "$zsh_completion" || fail "the zsh completion is not valid zsh"
else
  fail "zsh is not installed (scripts/install-deps.sh installs it)"
fi
[ $status = 0 ] && echo "bash and zsh complete the $(wc -l < "$tmp/options") options of --help"
exit $status
