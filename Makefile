# Thin wrapper over CMake and Ninja; the README's two commands are `make run` and `make test`.
# build/ holds the Test build type (quick to compile, assertions and sanitizers on) that runs and
# tests the terminal; build-bench/ holds the optimised build that only the benchmarks use. Both
# compile with clang (see cmake/compiler.cmake).
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)

.PHONY: all build configure run test bench clean

all: build

# The test build leaves the benchmarks out: they only mean something optimised, in their own tree.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Test -DMORVANE_BENCH=OFF

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts the terminal; with no server configured it enrols against the local dev server.
run: build
	scripts/run-terminal $(BUILD)

# Builds, then runs every test inside one session bus with an unlocked keyring and one Xvfb.
test: build
	scripts/run-tests $(BUILD)

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

bench: $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target morvane_benchmarks
	for b in $(BENCH_BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
