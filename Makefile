# The three commands of the kit: `make demo`, `make test`, `make dist`.
# Each installs the Debian packages it needs first (scripts/install-deps.sh), idempotently.
SHELL := /bin/bash
.DEFAULT_GOAL := demo
JOBS ?= $(shell nproc)

.PHONY: demo test dist check-reproducible check-abi native asan mingw-x86 mingw-x64 mingw-x64-sim fuzz test-native test-asan test-wine test-wine-x86 check-dist check-deps fuzz-smoke fuzz-long bench bench-wine render-dialogs sweep clean

# The install groups each build asks for, by preset (build/<preset>). scripts/check-deps.sh reads
# them back (make deps-of-<preset>) to show that every program a build resolved is installed by
# these groups.
DEPS_demo      := native
DEPS_native    := native tests bench
DEPS_asan      := native tests
DEPS_mingw-x86 := native tests cross wine wine32
DEPS_mingw-x64 := native tests cross wine
DEPS_mingw-x64-sim := native cross
DEPS_fuzz      := native fuzz
deps-of-%:
	@echo $(DEPS_$*)

native:
	scripts/install-deps.sh $(DEPS_native)
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

asan:
	scripts/install-deps.sh $(DEPS_asan)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

mingw-x86:
	scripts/install-deps.sh $(DEPS_mingw-x86)
	cmake --preset mingw-x86 >/dev/null
	cmake --build --preset mingw-x86 -j $(JOBS)

mingw-x64:
	scripts/install-deps.sh $(DEPS_mingw-x64)
	cmake --preset mingw-x64 >/dev/null
	cmake --build --preset mingw-x64 -j $(JOBS)

# The simulated machine built for Windows: dravo-sim.exe, the simulated-machine host that the kit
# ships beside dravo-host.exe for rehearsals on Windows (builds only that program).
mingw-x64-sim:
	scripts/install-deps.sh $(DEPS_mingw-x64-sim)
	cmake --preset mingw-x64-sim >/dev/null
	cmake --build --preset mingw-x64-sim -j $(JOBS)

# The fuzz build makes only the fuzzers (fuzz/<name>_fuzz.cpp), what they link, and the program
# that shows their leak check works (fuzz/leak_canary.cpp).
FUZZERS := $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/*_fuzz.cpp))
fuzz:
	scripts/install-deps.sh $(DEPS_fuzz)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target $(FUZZERS) leak_canary

# Runs the main job on the simulated machine: the command-line host on a sample machine. Builds
# only what the demo runs (the CMake target "demo"), without the test programs.
demo:
	scripts/install-deps.sh $(DEPS_demo)
	cmake --preset demo >/dev/null
	cmake --build --preset demo -j $(JOBS) --target demo
	scripts/demo.sh build/demo

dist: mingw-x86 mingw-x64 mingw-x64-sim
	scripts/install-deps.sh dist
	scripts/make-dist.sh

# Two release builds of HEAD in two fresh checkouts give the same bytes (run before a release;
# builds everything twice, not part of make test).
check-reproducible:
	scripts/install-deps.sh $(DEPS_mingw-x86) dist
	scripts/check-reproducible.sh

# Pictures of the wizard's fifty dialogs from dist/x64/Selvin.dll, under Wine (build/dialogs/).
render-dialogs: dist
	scripts/install-deps.sh cross wine render
	scripts/render-dialogs.sh

test-native: native
	ctest --test-dir build/native --output-on-failure -j $(JOBS)

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan --output-on-failure -j $(JOBS)

# host_wine_sim_tests runs dravo-sim.exe (mingw-x64-sim) against the native host.
test-wine: mingw-x64 mingw-x64-sim native
	ctest --test-dir build/mingw-x64 --output-on-failure

# The x86 build's tests under Wine's 32-bit loader in a 64-bit prefix (WOW64), after the x64 tier
# (the x86 wizard runs the x64 build's helper). Where this machine's kernel does not run 32-bit
# programs, the tier runs in an emulated guest (scripts/test-wine-x86.sh says which way it ran).
test-wine-x86: mingw-x86 mingw-x64
	scripts/test-wine-x86.sh build/mingw-x86

check-dist: dist
	scripts/check-exports.sh dist
	tests/scripts/check_kit_test.sh

# The x86 interface where 32-bit code cannot run: record layouts for both widths, and every
# export's prototype linked against the x86 DLLs.
check-abi: dist
	tests/abi/check-abi.sh dist

fuzz-smoke: fuzz
	scripts/fuzz-smoke.sh build/fuzz

# Every fuzzer for FUZZ_SECONDS each, one line per target: execs, exec/s, inputs, findings.
FUZZ_SECONDS ?= 60
fuzz-long: fuzz
	scripts/fuzz-long.sh build/fuzz $(FUZZ_SECONDS)

bench: native
	@for b in build/native/bench/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_min_time=0.05; done; true

# dravo-host.exe --what-if on a server of 10,000 printers under Wine (capture and rehearsal).
bench-wine: mingw-x64 mingw-x64-sim
	bench/what_if_wine_bench.sh build/mingw-x64 build/mingw-x64-sim

# The fault sweep: every export of Dravo.def and Selvin.def, the identity library and the two
# programs, each platform call of each scenario failed in turn (tests/sweep). One line per export,
# then the summary; fails when an export has no scenario or a result, leak or loss is found.
sweep:
	scripts/install-deps.sh $(DEPS_native)
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target kit_sweep
	build/native/tests/sweep/kit_sweep --def dravo/Dravo.def --def selvin/Selvin.def

# Every tier: native, the fault sweep, sanitizers, the Windows builds with their export tables and
# the x86 interface checks, Wine (x64, then x86 under WOW64), fuzzers.
test: test-native sweep test-asan check-dist check-abi test-wine test-wine-x86 fuzz-smoke check-deps
	@total=0; tiers=""; for d in native asan mingw-x64 mingw-x86; do \
	  n=$$(ctest --test-dir build/$$d -N | sed -n 's/^Total Tests: //p'); total=$$((total + $${n:-0})); \
	  case $$d in mingw-x64) name="x64 Wine";; mingw-x86) name="x86 Wine (WOW64)";; *) name=$$d;; esac; \
	  tiers="$$tiers$${tiers:+, }$$name $${n:-0}"; done; \
	how=$$(cut -d' ' -f3- build/mingw-x86/x86-tier.txt 2>/dev/null); \
	echo "make test: every tier passed"; echo "test programs: $$total passed, 0 failed ($$tiers)"; \
	echo "x86 Wine tier: ran $${how:-(no record)}"

# Every program the builds resolved comes from a package that their install groups bring.
check-deps:
	scripts/check-deps.sh
	tests/scripts/check_deps_test.sh

clean:
	rm -rf build dist .demo
