# The three commands of the kit: `make demo`, `make test`, `make dist`.
# Each installs the Debian packages it needs first (scripts/install-deps.sh), idempotently.
SHELL := /bin/bash
.DEFAULT_GOAL := demo
JOBS ?= $(shell nproc)

.PHONY: demo test dist native asan mingw-x86 mingw-x64 fuzz test-native test-asan test-wine check-dist fuzz-smoke bench clean

native:
	scripts/install-deps.sh native bench
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

asan:
	scripts/install-deps.sh native
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

mingw-x86:
	scripts/install-deps.sh native cross
	cmake --preset mingw-x86 >/dev/null
	cmake --build --preset mingw-x86 -j $(JOBS)

mingw-x64:
	scripts/install-deps.sh native cross wine
	cmake --preset mingw-x64 >/dev/null
	cmake --build --preset mingw-x64 -j $(JOBS)

fuzz:
	scripts/install-deps.sh native fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

# Runs the main job on the simulated machine: the command-line host on a sample machine.
demo: native
	scripts/demo.sh build/native

dist: mingw-x86 mingw-x64
	scripts/make-dist.sh

test-native: native
	ctest --test-dir build/native --output-on-failure -j $(JOBS)

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan --output-on-failure -j $(JOBS)

test-wine: mingw-x64
	ctest --test-dir build/mingw-x64 --output-on-failure

check-dist: dist
	scripts/check-exports.sh dist

fuzz-smoke: fuzz
	scripts/fuzz-smoke.sh build/fuzz

bench: native
	@for b in build/native/bench/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.05; done; true

# Every tier: native, sanitizers, the Windows builds with their export tables, Wine, fuzzers.
test: test-native test-asan check-dist test-wine fuzz-smoke
	@total=0; for d in native asan mingw-x64; do \
	  n=$$(ctest --test-dir build/$$d -N | sed -n 's/^Total Tests: //p'); total=$$((total + $${n:-0})); done; \
	echo "make test: every tier passed"; echo "test programs: $$total passed, 0 failed"

clean:
	rm -rf build dist .demo
