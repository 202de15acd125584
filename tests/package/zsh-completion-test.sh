#!/bin/sh
# The zsh completion, loaded by compinit in a real zsh, offers what --help
# lists: every option, after an option of a few words those words (as the
# next word and after =), files after -o and after --.
#   zsh-completion-test.sh CONVERTER ZSH-COMPLETION
set -eu
convert=$1
completion=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/help-options.sh"
command -v zsh > /dev/null || { echo "zsh is not installed (scripts/install-deps.sh installs it)"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
help_options "$convert" > "$tmp/options"
help_choices "$convert" > "$tmp/choices"
[ -s "$tmp/options" ] && [ -s "$tmp/choices" ] || { echo "no options read from $convert --help"; exit 1; }

# The lines typed, each completed at its end in a folder of a picture, or
# of a picture named like an option; and what each should offer.
mkdir "$tmp/want" "$tmp/got" "$tmp/files" "$tmp/dashed"
touch "$tmp/files/photo.png" "$tmp/dashed/-x.bmp"
n=0
probe() {
  n=$((n + 1))
  printf '%s\ttavorin-convert %s\n' "$tmp/${3:-files}" "$1" >> "$tmp/lines"
  printf '%s\n' "$1" > "$tmp/want/$n.line"
  printf '%s\n' "$2" | tr ' ' '\n' | grep . | LC_ALL=C sort -u > "$tmp/want/$n" || true
}
probe - "$(cat "$tmp/options")"
while read -r name words; do
  choices=$(echo "$words" | tr '|' ' ')
  probe "$name " "$choices"
  case "$name" in --*) probe "$name=" "$choices" ;; esac
done < "$tmp/choices"
probe "--mode co" colour
probe "-o ph" photo.png
probe "ph" photo.png
probe "-- -" -x.bmp dashed

# Bounded only against a hang: the shell waits for each answer it reads.
timeout 300 zsh -f "$here/zsh-complete.zsh" "$completion" "$tmp/got" < "$tmp/lines"

status=0
i=0
while [ $i -lt $n ]; do
  i=$((i + 1))
  { grep . "$tmp/got/$i" || true; } | LC_ALL=C sort -u > "$tmp/got/$i.sorted"
  if ! cmp -s "$tmp/want/$i" "$tmp/got/$i.sorted"; then
    echo "zsh, after 'tavorin-convert $(cat "$tmp/want/$i.line")', offers: $(tr '\n' ' ' < "$tmp/got/$i.sorted")"
    echo "  instead of: $(tr '\n' ' ' < "$tmp/want/$i")"
    status=1
  fi
done
[ $status = 0 ] && echo "zsh completes the $(wc -l < "$tmp/options") options of --help and their words ($n lines)"
exit $status
