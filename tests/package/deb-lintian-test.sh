#!/bin/sh
# lintian finds no error and no warning in the Debian package. What it is
# told to let pass is in cmake/debian/lintian-overrides, each with its reason.
#   deb-lintian-test.sh PACKAGE.deb
set -eu
command -v lintian > /dev/null || { echo "lintian is not installed (scripts/install-deps.sh installs it)"; exit 1; }
# The package ships the shell completions.
for f in ./usr/share/bash-completion/completions/tavorin-convert ./usr/share/zsh/vendor-completions/_tavorin-convert; do
  dpkg-deb -c "$1" | grep -q " $f\$" || { echo "$1 lacks $f"; exit 1; }
done
# Info tags are shown too, for the record; only errors and warnings fail.
lintian --fail-on error,warning --display-info "$1"
