# Thin wrapper over CMake and Ninja; the README's two commands are `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build configure run test bench clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts the terminal; with no server configured it enrols against the local dev server.
run: build
	scripts/run-terminal $(BUILD)

# Builds, then runs every test inside one session bus with an unlocked keyring and one Xvfb.
test: build
	scripts/run-tests $(BUILD)

bench: build
	for b in $(BUILD)/bench/*_bench; do $$b; done

clean:
	rm -rf $(BUILD)
