#!/bin/sh
# The zip of the Windows program holds Tavorin.exe, the page tavorin.html
# (the one built), README.txt (the Windows users' guide) and LICENSE.txt in
# one folder named with the version, the texts with CR LF.
#   zip-test.sh WINDOWS-BUILD VERSION README LICENSE PAGE
set -eu
win=$1 version=$2 readme=$3 licence=$4 page=$5
if [ ! -f "$win/CPackConfig.cmake" ]; then
  echo "SKIP: no Windows build in $win (make windows builds it)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack --config "$win/CPackConfig.cmake" -B "$tmp/out" > "$tmp/log" || { cat "$tmp/log"; exit 1; }
top=Tavorin-$version-win32
zip=$tmp/out/$top.zip
[ -f "$zip" ] || { echo "cpack made no $top.zip:"; ls "$tmp/out"; exit 1; }

cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort > "$tmp/listed"
printf '%s\n' "$top/LICENSE.txt" "$top/README.txt" "$top/Tavorin.exe" "$top/tavorin.html" > "$tmp/expected"
diff -u "$tmp/expected" "$tmp/listed" || { echo "the zip holds other files than these"; exit 1; }

mkdir "$tmp/x"
(cd "$tmp/x" && cmake -E tar xf "$zip")
file -b "$tmp/x/$top/Tavorin.exe" | grep -q '^PE32 executable (GUI) Intel 80386' ||
  { echo "Tavorin.exe is not a 32-bit Windows program: $(file -b "$tmp/x/$top/Tavorin.exe")"; exit 1; }
cmp "$tmp/x/$top/tavorin.html" "$page" || { echo "the zip's tavorin.html is not the page built"; exit 1; }
for pair in "README.txt $readme" "LICENSE.txt $licence"; do
  set -- $pair
  text=$tmp/x/$top/$1
  # Every line ends in CR LF, and without the CRs it is the source.
  if grep -q -e "$(printf '[^\r]$')" -e '^$' "$text" || [ "$(tail -c 1 "$text" | od -An -c | tr -d ' ')" != '\n' ]; then
    echo "$1 has a line that does not end in CR LF"; exit 1
  fi
  tr -d '\r' < "$text" | cmp - "$2"
done
# The guide is for Windows users, who have no build tools.
! grep -nw make "$tmp/x/$top/README.txt" || { echo "README.txt gives make commands"; exit 1; }
echo "$top.zip: $(tr '\n' ' ' < "$tmp/listed")"
