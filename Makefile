# Two commands for a fresh machine: `make demo` and `make test`.
# Both install missing Debian packages first (as root or through sudo).

BUILD_DIR ?= build
# Parallel compile jobs for every target here (`make test JOBS=4`); all the
# machine's cores unless given.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
# What `make demo` needs: the library, the tools and the examples, not the
# test suite.
DEMO_TARGETS = ostrel ostrel-info ostrel-play ostrel-record \
        example_play_3d example_effect_and_filter example_record_five_seconds
CMAKE_FLAGS ?=
# `make fuzz`: every fuzz target for its share of FUZZ_SECONDS (FUZZ_TARGETS
# to pick some), built with clang in a folder of its own; see README.md,
# "Fuzzing".
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=

.PHONY: all deps configure build test demo clean sanitize-address sanitize-thread \
        format format-check lint docs bench bench-under-load memory-budget fuzz

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DOSTREL_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS)
	@./scripts/demo.sh $(BUILD_DIR)

# Layout by .clang-format: `format` rewrites what differs, `format-check`
# lists it and fails.
format: deps
	@./scripts/format.sh

format-check: deps
	@./scripts/format.sh --check

# clang-tidy by .clang-tidy over what the configure of $(BUILD_DIR) compiles;
# fails on any warning.
lint: configure
	@./scripts/lint.sh $(BUILD_DIR)

# The HTML reference of include/ostrel/ by docs/Doxyfile, in
# $(BUILD_DIR)/docs/html/ (open index.html); fails on any Doxygen warning (an
# undocumented type, operation or constant) and on an undocumented enum
# value, which Doxygen lets pass. Installs doxygen first where it is missing.
docs:
	@./scripts/install-deps.sh docs
	@rm -rf $(BUILD_DIR)/docs && mkdir -p $(BUILD_DIR)/docs
	@OSTREL_DOCS_DIR=$(BUILD_DIR)/docs doxygen docs/Doxyfile
	@./docs/check_enum_values.sh $(BUILD_DIR)/docs/xml
	@echo "docs: $(BUILD_DIR)/docs/html/index.html"

# The yardstick: this library beside ALURE and SFML and the floor of its
# design, with its plot, then each decoder against the library it wraps
# (ten samples each), then a reverb per source against one shared reverb
# (N = 8 and 64, against the same sources dry): every figure the README
# quotes, after the commit it measures ("-dirty" when the tree has changes
# of its own). Installs the peers and gnuplot first where it can.
bench:
	@./scripts/install-deps.sh bench
	@cmake -S . -B $(BUILD_DIR) -DOSTREL_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrel-bench-yardstick ostrel-bench-decoders \
		ostrel-bench-effects
	@echo "Measured: commit $$(git describe --always --dirty --abbrev=12 2>/dev/null || echo unknown)" \
		"($$(git log -1 --format=%cs 2>/dev/null || echo 'no git'))"
	@$(BUILD_DIR)/bench/ostrel-bench-yardstick --plot $(BUILD_DIR)/bench/yardstick.png
	@echo
	@$(BUILD_DIR)/bench/ostrel-bench-decoders --repeat 10
	@echo
	@$(BUILD_DIR)/bench/ostrel-bench-effects

# The memory account of 32 playing streams against the floor of the design
# (a few seconds); fails when a playing stream takes more than the floor
# + 64 KiB. Resident memory agrees within about 1 % from run to run, so this
# one is a check; the CPU and latency figures stay printed benchmarks.
memory-budget: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ostrel-bench-yardstick
	@$(BUILD_DIR)/bench/ostrel-bench-yardstick --memory-budget 64 --most 32 --rounds 3 --seconds 0.5

# 128 streams on two cores beside a spinning process per core, for 60 s.
bench-under-load: build
	@taskset -c 0,1 $(BUILD_DIR)/bench/ostrel-bench-yardstick --under-load 60 --cores 2

# The suite again under the sanitizers, each in its own build folder.
sanitize-address:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-asan CMAKE_FLAGS="-DOSTREL_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug"

sanitize-thread:
	@$(MAKE) --no-print-directory test BUILD_DIR=build-tsan CMAKE_FLAGS="-DOSTREL_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug"

# libFuzzer targets (clang only, so apart from the suite, which never needs
# it); crashes are kept under $(FUZZ_DIR)/findings/.
fuzz:
	@./scripts/install-deps.sh fuzz
	@cmake -S . -B $(FUZZ_DIR) -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_TOOLS=OFF \
		-DOSTREL_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_fuzzers.sh $(FUZZ_DIR) $(FUZZ_TARGETS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
