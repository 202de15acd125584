# Tavorin: the README's commands.
#   make run      build tavorin-convert alone, convert the bundled sample in both modes into out/
#   make package  the Debian package of tavorin-convert and the zip of Tavorin.exe
#   make web      the page, build/web/tavorin.html (the core in WebAssembly)
#   make test     install what is missing, build everything, run every test
#   make gui      start the Windows program under Wine on this display
#   make bench    build and run the benchmarks
#   make fuzz     run the fuzzers for FUZZ_SECONDS each (default 600)
#   make deps     install the Debian packages that building and testing need

SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SAMPLE := examples/sample.bmp

NATIVE := build/native
CONVERT := build/convert
WINDOWS := build/windows
WEB := build/web
SANITIZE := build/sanitize
FUZZ := build/fuzz

.PHONY: run package test gui bench fuzz deps deps-convert deps-core deps-package deps-web native convert windows web sanitize fuzzers clean

# Configures a preset quietly; its whole output is shown when it fails.
configure = @out=$$(cmake --preset $(1) 2>&1) || { printf '%s\n' "$$out" >&2; exit 1; }

deps:
	@scripts/install-deps.sh all

deps-convert:
	@scripts/install-deps.sh convert

deps-core:
	@scripts/install-deps.sh core

deps-package:
	@scripts/install-deps.sh package

deps-web:
	@scripts/install-deps.sh web

# The native preset names the Windows and fuzz trees by their place in the
# checkout; the tests that run their programs rebuild them first.
native:
	$(call configure,native)
	@cmake --build $(NATIVE) -j $(JOBS)

windows:
	$(call configure,windows)
	@cmake --build $(WINDOWS) -j $(JOBS)

# The page: the core built by emscripten, the page written around it.
web: deps-web
	$(call configure,web)
	@cmake --build $(WEB) -j $(JOBS)
	@echo "The page: $(WEB)/tavorin.html"

sanitize:
	$(call configure,sanitize)
	@cmake --build $(SANITIZE) -j $(JOBS)

fuzzers:
	$(call configure,fuzz)
	@cmake --build $(FUZZ) -j $(JOBS)

# The converter and its manual page in a tree of their own, without the
# tests: only the summary lines when it is up to date, the compiler's whole
# output only when the build fails.
convert:
	$(call configure,convert)
	@[ -x $(CONVERT)/cli/tavorin-convert ] || echo "Building tavorin-convert in $(CONVERT)/ (once)"
	@out=$$(cmake --build $(CONVERT) -j $(JOBS) 2>&1) || { printf '%s\n' "$$out" >&2; exit 1; }

run: deps-convert convert
	@mkdir -p out
	@for mode in monochrome colour; do \
	  $(CONVERT)/cli/tavorin-convert --force --mode $$mode \
	    --output out/sample-$$mode.txt --preview out/sample-$$mode.png $(SAMPLE) || exit 1; \
	  $(CONVERT)/cli/tavorin-convert --force --mode $$mode --format cat \
	    --output out/sample-$$mode.cat $(SAMPLE) || exit 1; \
	done

# The Windows zip needs the mingw-w64 tool chain; without it the Debian
# package is still made and the zip is reported skipped.
MINGW_CXX := i686-w64-mingw32-g++
package: deps-package web native
	@set -o pipefail; cpack --config $(NATIVE)/CPackConfig.cmake | sed -n 's/^CPack: - package: \(.*\) generated\./Debian package: \1/p'
	@set -o pipefail; if command -v $(MINGW_CXX) >/dev/null; then \
	  $(MAKE) --no-print-directory windows && \
	  cpack --config $(WINDOWS)/CPackConfig.cmake | sed -n 's/^CPack: - package: \(.*\) generated\./Windows zip: \1/p'; \
	else \
	  echo "Windows zip skipped: the mingw-w64 cross compiler $(MINGW_CXX) is not installed" \
	       "(scripts/install-deps.sh windows installs it)"; \
	fi

test: deps windows web fuzzers sanitize native
	@echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -LE 'e2e|fuzz'
	@echo "== all tests"
	@ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

gui: deps windows
	@wine $(WINDOWS)/ui/Tavorin.exe

bench: deps windows web native
	$(call configure,bench)
	@cmake --build build/bench -j $(JOBS)
	@bench/run-all

fuzz: deps fuzzers
	@tests/fuzz/run-fuzzers $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf build out
