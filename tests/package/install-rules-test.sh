#!/bin/sh
# `cmake --install` puts the converter, its manual page, the page and the
# documents in place, and nothing else (no test, no benchmark).
#   install-rules-test.sh BUILD-DIR VERSION
set -eu
build=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" > "$tmp/log"
(cd "$tmp/prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) > "$tmp/installed"
cat > "$tmp/expected" <<'LIST'
bin/tavorin-convert
share/bash-completion/completions/tavorin-convert
share/doc/tavorin/CHANGELOG.md
share/doc/tavorin/LICENSE
share/doc/tavorin/README.md
share/man/man1/tavorin-convert.1.gz
share/tavorin/tavorin.html
share/zsh/vendor-completions/_tavorin-convert
LIST
if ! diff -u "$tmp/expected" "$tmp/installed"; then
  echo "cmake --install installed other files than these (- expected, + installed)"
  exit 1
fi

[ "$("$tmp/prefix/bin/tavorin-convert" --version)" = "tavorin-convert $version" ]
# The page as man finds it under the prefix, of this version.
page=$tmp/prefix/share/man/man1/tavorin-convert.1.gz
[ "$(MANPATH="$tmp/prefix/share/man" man -w tavorin-convert)" = "$page" ]
zcat "$page" | grep -q "^\.TH TAVORIN-CONVERT 1 .*\"Tavorin $version\"" ||
  { echo "the page's header does not name version $version"; exit 1; }
echo "installed: $(tr '\n' ' ' < "$tmp/installed")"
