#!/bin/sh
# Installs the Debian package on this machine with dpkg -i, runs what it
# installed, removes it with dpkg -r and checks that nothing of it is left.
# It changes the system, so it runs as root only, one at a time on the
# machine, touches nothing that was there before, and removes the package
# again however it ends.
#   deb-install-test.sh PACKAGE.deb VERSION SAMPLE BUILT-CONVERTER
set -eu
deb=$1 version=$2 sample=$3 built=$4
name=tavorin

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing the package with dpkg needs root; run the tests as root to include this one"
  exit 77
fi

# One install at a time on this machine, from whichever build tree.
lock=/tmp/tavorin-deb-install.lock
exec 9> "$lock"
flock -w 900 9 || { echo "another install of the package has held $lock for 15 minutes"; exit 1; }

tmp=$(mktemp -d)
state() { dpkg-query -W -f='${db:Status-Status}' "$name" 2> /dev/null || true; }
known() { s=$(state); [ -n "$s" ] && [ "$s" != not-installed ]; }

# dpkg, waiting while another program (apt-get) holds dpkg's lock.
run_dpkg() {
  tries=0
  while ! dpkg "$@" > "$tmp/dpkg.log" 2>&1; do
    case $(cat "$tmp/dpkg.log") in
      *"frontend lock"* | *"database is locked"*) ;;
      *) cat "$tmp/dpkg.log"; return 1 ;;
    esac
    tries=$((tries + 1))
    [ $tries -lt 150 ] || { cat "$tmp/dpkg.log"; return 1; }
    sleep 2
  done
}

# What the package holds, as absolute paths.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$tmp/contents"
grep -v '/$' "$tmp/contents" > "$tmp/files"

if known; then
  echo "SKIP: $name is already installed on this machine ($(state)); this test leaves it alone (dpkg -r $name removes it)"
  rm -rf "$tmp"; exit 77
fi
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    echo "SKIP: $f already exists and the package would replace it; this test leaves it alone"
    rm -rf "$tmp"; exit 77
  fi
done < "$tmp/files"
# The package's folders that are not there yet must be gone again afterwards.
grep '/$' "$tmp/contents" | sed 's|/$||' | grep . | while read -r d; do
  [ -d "$d" ] || echo "$d"
done > "$tmp/new-folders"

cleanup() {
  status=$?
  if known; then
    echo "removing $name after a failure"
    run_dpkg --purge "$name" || status=1
  fi
  rm -rf "$tmp"
  exit $status
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

echo "== dpkg -i $deb"
run_dpkg -i "$deb" || { echo "dpkg -i failed"; exit 1; }
[ "$(state)" = installed ] || { echo "$name is not installed after dpkg -i: $(state)"; exit 1; }
[ "$(dpkg-query -W -f='${Version}' "$name")" = "$version-1" ] || { echo "package version is not $version-1"; exit 1; }

echo "== tavorin-convert --version"
got=$(/usr/bin/tavorin-convert --version)
[ "$got" = "tavorin-convert $version" ] || { echo "--version says \"$got\", not \"tavorin-convert $version\""; exit 1; }

echo "== one conversion of the sample, the same as the build's"
for mode in monochrome colour; do
  /usr/bin/tavorin-convert -q --mode $mode --output "$tmp/installed-$mode.txt" --preview "$tmp/installed-$mode.png" "$sample"
  "$built" -q --mode $mode --output "$tmp/built-$mode.txt" --preview "$tmp/built-$mode.png" "$sample"
  cmp "$tmp/installed-$mode.txt" "$tmp/built-$mode.txt"
  cmp "$tmp/installed-$mode.png" "$tmp/built-$mode.png"
done

echo "== man -w tavorin-convert"
page=$(man -w tavorin-convert)
[ "$page" = /usr/share/man/man1/tavorin-convert.1.gz ] || { echo "man -w found \"$page\""; exit 1; }
zcat "$page" | grep -q "^\.TH TAVORIN-CONVERT 1 .*\"Tavorin $version\"" || { echo "the page's header does not name version $version"; exit 1; }
man --warnings tavorin-convert 2>&1 > /dev/null | grep . && { echo "man reports problems in the page"; exit 1; }

echo "== the shell completions, where bash-completion and zsh look"
for f in /usr/share/bash-completion/completions/tavorin-convert /usr/share/zsh/vendor-completions/_tavorin-convert; do
  grep -q tavorin-convert "$f" || { echo "$f is not installed"; exit 1; }
done

echo "== dpkg -r $name"
run_dpkg -r "$name" || { echo "dpkg -r failed"; exit 1; }
left=0
if known; then echo "dpkg still knows $name: $(state)"; left=1; fi
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then echo "left behind: $f"; left=1; fi
done < "$tmp/files"
while read -r d; do
  if [ -e "$d" ]; then echo "left behind: $d/"; left=1; fi
done < "$tmp/new-folders"
for f in /var/lib/dpkg/info/"$name".*; do
  if [ -e "$f" ]; then echo "left behind: $f"; left=1; fi
done
[ $left = 0 ] || exit 1
echo "installed, ran and removed; nothing of $name is left"
