# Tavorin: the README's commands.
#   make run      convert the bundled sample in both modes into out/
#   make package  the Debian package of tavorin-convert and the zip of Tavorin.exe
#   make test     install what is missing, build everything, run every test
#   make gui      start the Windows program under Wine on this display
#   make bench    build and run the benchmarks
#   make fuzz     run the fuzzers for FUZZ_SECONDS each (default 600)

SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SAMPLE := examples/sample.bmp

NATIVE := build/native
WINDOWS := build/windows
SANITIZE := build/sanitize
FUZZ := build/fuzz

.PHONY: run package test gui bench fuzz deps-core deps-package deps-all native windows sanitize fuzzers clean

deps-core:
	@scripts/install-deps.sh core

deps-package:
	@scripts/install-deps.sh package

deps-all:
	@scripts/install-deps.sh all

native:
	@cmake --preset native -DTAVORIN_WINDOWS_BUILD=$(CURDIR)/$(WINDOWS) -DTAVORIN_FUZZ_BUILD=$(CURDIR)/$(FUZZ) >/dev/null
	@cmake --build $(NATIVE) -j $(JOBS)

windows:
	@cmake --preset windows >/dev/null
	@cmake --build $(WINDOWS) -j $(JOBS)

sanitize:
	@cmake --preset sanitize >/dev/null
	@cmake --build $(SANITIZE) -j $(JOBS)

fuzzers:
	@cmake --preset fuzz >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS)

run: deps-core native
	@mkdir -p out
	@for mode in monochrome colour; do \
	  $(NATIVE)/cli/tavorin-convert --force --mode $$mode \
	    --output out/sample-$$mode.txt --preview out/sample-$$mode.png $(SAMPLE) || exit 1; \
	  $(NATIVE)/cli/tavorin-convert --force --mode $$mode --format cat \
	    --output out/sample-$$mode.cat $(SAMPLE) || exit 1; \
	done

# The Windows zip needs the mingw-w64 tool chain; without it the Debian
# package is still made and the zip is reported skipped.
MINGW_CXX := i686-w64-mingw32-g++
package: deps-package native
	@set -o pipefail; cpack --config $(NATIVE)/CPackConfig.cmake | sed -n 's/^CPack: - package: \(.*\) generated\./Debian package: \1/p'
	@set -o pipefail; if command -v $(MINGW_CXX) >/dev/null; then \
	  $(MAKE) --no-print-directory windows && \
	  cpack --config $(WINDOWS)/CPackConfig.cmake | sed -n 's/^CPack: - package: \(.*\) generated\./Windows zip: \1/p'; \
	else \
	  echo "Windows zip skipped: the mingw-w64 cross compiler $(MINGW_CXX) is not installed" \
	       "(scripts/install-deps.sh windows installs it)"; \
	fi

test: deps-all windows fuzzers sanitize native
	@echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	@ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS) -LE 'e2e|fuzz'
	@echo "== all tests"
	@ctest --test-dir $(NATIVE) --output-on-failure -j $(JOBS)

gui: deps-all windows
	@wine $(WINDOWS)/ui/Tavorin.exe

bench: deps-all windows
	@cmake --preset bench >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@bench/run-all

fuzz: deps-all fuzzers
	@tests/fuzz/run-fuzzers $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf build out
