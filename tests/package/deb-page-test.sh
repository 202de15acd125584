#!/bin/sh
# The Debian package holds the page as /usr/share/tavorin/tavorin.html, the
# one built, readable by everyone.
#   deb-page-test.sh DEB PAGE
set -eu
deb=$1 page=$2
dpkg-deb -c "$deb" | grep -q '^-rw-r--r-- root/root .* \./usr/share/tavorin/tavorin\.html$' ||
  { echo "the package has no /usr/share/tavorin/tavorin.html of mode 644:"; dpkg-deb -c "$deb"; exit 1; }
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/tavorin/tavorin.html | cmp - "$page" ||
  { echo "the package's tavorin.html is not the page built"; exit 1; }
echo "$(basename "$deb"): /usr/share/tavorin/tavorin.html, $(wc -c < "$page") bytes"
