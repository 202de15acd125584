#!/bin/sh
# Installs the Debian packages that building and testing Tavorin need.
# As root it installs what is missing; otherwise it prints the command to run.
#   scripts/install-deps.sh [convert|core|package|windows|web|all]
# convert is what building tavorin-convert alone needs (make run); core adds
# the native tests and benchmarks; web the page (make web) and its browser
# tests, whose npm packages (tests/web) are installed from the committed
# package-lock.json.
set -eu

what=${1:-all}

convert="cmake g++ make pkg-config libgraphicsmagick++1-dev libcli11-dev
         libseccomp-dev libcap-dev libwebp-dev"
core="$convert libgtest-dev libgmock-dev libbenchmark-dev graphicsmagick
      fonts-dejavu-core"
# CPack's Debian generator runs dpkg-shlibdeps and file; the package's tests
# run lintian and man, and load the zsh completion in zsh.
packaging="dpkg-dev file"
checks="lintian man-db zsh"
windows="g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 xvfb x11-apps
         netpbm clang libclang-rt-14-dev"
# The page: emscripten (whose JavaScript optimiser needs acorn) and, for its
# tests, Node, npm and the system's Chromium (the tests download no browser).
web="emscripten node-acorn nodejs chromium"
# npm comes with some builds of nodejs; Debian's has it apart.
command -v npm >/dev/null 2>&1 || web="$web npm"

case "$what" in
  convert) want="$convert" ;;
  core) want="$core" ;;
  package) want="$core $packaging $web" ;;
  windows) want="$windows" ;;
  web) want="$web" ;;
  all) want="$core $packaging $checks $windows $web" ;;
  *) echo "usage: $0 [convert|core|package|windows|web|all]" >&2; exit 2 ;;
esac

needs_i386=no
missing=""
for p in $want; do
  case "$p" in *:i386) needs_i386=yes ;; esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $p"
  fi
done

# The npm packages of the browser tests, at the versions of the lock file:
# installed again only when that file changed.
npm_packages() {
  case "$what" in web|all) ;; *) return 0 ;; esac
  dir=$(dirname "$0")/../tests/web
  stamp=$dir/node_modules/.tavorin-installed-lock
  cmp -s "$dir/package-lock.json" "$stamp" 2>/dev/null && return 0
  echo "Installing the npm packages of tests/web" >&2
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) && cp "$dir/package-lock.json" "$stamp"
}

if [ -z "$missing" ]; then
  npm_packages
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "Missing packages:$missing" >&2
  if [ "$needs_i386" = yes ]; then
    echo "Run: sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y$missing" >&2
  else
    echo "Run: sudo apt-get update && sudo apt-get install -y$missing" >&2
  fi
  exit 1
fi

echo "Installing:$missing" >&2
if [ "$needs_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends $missing >/dev/null
npm_packages
