#!/bin/sh
# The manual page and --help name the same options: every option --help lists
# has an entry under OPTIONS, every entry there is one --help lists, and any
# option the page names elsewhere (examples, files) exists.
#   man-options-test.sh CONVERTER PAGE-SOURCE
set -eu
convert=$1 page=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Options in roff text: font changes dropped, "\-" read as "-", what an
# example gives gm before a pipe dropped, then each word that starts with one
# or two dashes and a letter or digit (a file name such as -x.bmp is none).
options() {
  sed -e '/^\.\\"/d' -e 's/\\f[BIRP]//g' -e 's/\\f([A-Z][A-Z]//g' -e 's/\\f\[[^]]*\]//g' -e 's/\\-/-/g' \
      -e 's/^gm [^|]*|//' |
    grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z0-9][A-Za-z0-9.-]*' | sed 's/\.*$//' | grep -v '\.' | sed 's/^[^-]*//' | LC_ALL=C sort -u
}

. "$(dirname "$0")/help-options.sh"
help_options "$convert" > "$tmp/help"
# The page: the tag line after each .TP of the OPTIONS section.
awk '/^\.SH/ { inside = ($2 == "OPTIONS") } inside && tag { print } { tag = inside && /^\.TP/ }' "$page" |
  options > "$tmp/entries"
options < "$page" > "$tmp/named"

grep -qx -- --help "$tmp/help" || { echo "no options read from $convert --help:"; "$convert" --help; exit 1; }

status=0
report() {  # report TITLE FILE
  if [ -s "$2" ]; then
    echo "$1:"; sed 's/^/  /' "$2"; status=1
  fi
}
comm -23 "$tmp/help" "$tmp/entries" > "$tmp/undocumented"
comm -13 "$tmp/help" "$tmp/entries" > "$tmp/stale"
comm -13 "$tmp/help" "$tmp/named" > "$tmp/unknown"
report "in --help but without an entry under OPTIONS in $page" "$tmp/undocumented"
report "under OPTIONS in $page but not in --help" "$tmp/stale"
report "named in $page but not in --help" "$tmp/unknown"
[ $status = 0 ] && echo "$(wc -l < "$tmp/help") options, the same in --help and the manual page"
exit $status
