# Sourced by the package's tests: the options --help lists.
#   help_options CONVERTER   the names, one a line, sorted
#   help_choices CONVERTER   "NAME WORD|WORD..." for each option of a few words
# An option's line starts with two blanks and a short name, or six and a
# long one; its names and metavariable end at the blanks before its
# description.
help_lines() {
  "$1" --help | grep -E '^(  -[A-Za-z0-9]|      --[A-Za-z0-9])' | sed -e 's/^ *//' -e 's/  .*//'
}
help_options() {
  help_lines "$1" | grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed 's/^[ ,]*//' | LC_ALL=C sort -u
}
help_choices() {
  # A metavariable among the words (N in N|auto) is not offered.
  help_lines "$1" | awk '$NF ~ /\|/ { w = $NF; gsub(/(^|\|)[A-Z]+(\||$)/, "|", w); gsub(/^\||\|$/, "", w)
    for (i = 1; i < NF; i++) { n = $i; sub(/,$/, "", n); print n, w } }'
}
