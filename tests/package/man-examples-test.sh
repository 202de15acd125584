#!/bin/sh
# Every example of the manual page's EXAMPLES section runs as written: in a
# folder holding the pictures the examples name, each succeeds and prints no
# warning.
#   man-examples-test.sh CONVERTER PAGE-SOURCE SAMPLE
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
convert=$(absolute "$1") page=$2 sample=$(absolute "$3")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The examples' commands: the lines between .EX and .EE, roff's "\-" read
# as "-" and "\e" as "\".
awk '/^\.SH/ { inside = ($2 == "EXAMPLES") } inside && /^\.EE/ { ex = 0 } inside && ex { print } inside && /^\.EX/ { ex = 1 }' "$page" |
  sed -e 's/\\-/-/g' -e 's/\\e/\\/g' > "$tmp/examples"
[ -s "$tmp/examples" ] || { echo "no examples found in $page"; exit 1; }

# The pictures they name, all made from the sample.
mkdir -p "$tmp/work/pictures" "$tmp/bin"
cd "$tmp/work"
for picture in drawing.png logo.bmp photo.jpg beach.png hills.png pictures/a.bmp pictures/b.bmp; do
  gm convert "$sample" "$picture"
done
cp "$sample" ./-x.bmp
ln -s "$convert" "$tmp/bin/tavorin-convert"

status=0
count=0
while IFS= read -r command; do
  count=$((count + 1))
  if ! PATH="$tmp/bin:$PATH" sh -c "$command" > "$tmp/out" 2> "$tmp/err" < /dev/null; then
    echo "failed: $command"; sed 's/^/  /' "$tmp/err"; status=1
  elif grep -q 'warning' "$tmp/err"; then
    echo "warned: $command"; sed 's/^/  /' "$tmp/err"; status=1
  fi
done < "$tmp/examples"
[ $status = 0 ] && echo "$count examples of the manual page ran"
exit $status
