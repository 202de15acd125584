# Tavorin: the README's commands.
#   make run    convert the bundled sample in both modes into out/
#   make test   install what is missing, build everything, run every test
#   make gui    start the Windows program under Wine on this display
#   make bench  build and run the benchmarks
#   make fuzz   run the fuzzers for FUZZ_SECONDS each (default 600)

SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SAMPLE := examples/sample.bmp

NATIVE := build/native
WINDOWS := build/windows
SANITIZE := build/sanitize
FUZZ := build/fuzz

.PHONY: run test gui bench fuzz deps-core deps-all native windows sanitize fuzzers clean

deps-core:
	@scripts/install-deps.sh core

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
