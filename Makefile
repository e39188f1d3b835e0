# Pennywren: `make run` to start the program, `make test` to run every test.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

# The options a build directory needs beyond CMAKE_FLAGS: `make build` needs
# none (the tests and benchmarks are off unless turned on), `make test` and
# `make test-asan` build everything, `make bench` the benchmarks.
TEST_OPTIONS = -DPW_TESTS=ON -DPW_BENCHMARKS=ON
BENCH_OPTIONS = -DPW_BENCHMARKS=ON
ASAN_FLAGS = $(CMAKE_FLAGS) -DPW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

.PHONY: run test build bench deps test-deps configure configure-tests configure-bench configure-asan \
	clean test-asan fuzz install package screenshots

# Each recipe hands its parallel work to Ninja; make itself takes one step at a
# time, so that under `make -j` two goals never configure or build one directory
# at once and apt-get never runs twice at once. The prerequisites state the
# order as well: packages, then configure, then build.
.NOTPARALLEL:

run: build
	@if [ -z "$$DISPLAY" ]; then \
	  echo "make run: no graphical display (DISPLAY is not set); start Pennywren from a desktop session." >&2; exit 1; fi
	./$(BUILD_DIR)/pennywren

# The program alone: no test, no benchmark, none of their packages.
build: configure
	cmake --build $(BUILD_DIR) --target pennywren

test: configure-tests
	cmake --build $(BUILD_DIR)
	ctest --test-dir $(BUILD_DIR) --output-on-failure

bench: configure-bench
	cmake --build $(BUILD_DIR) --target benchmarks
	./scripts/with-xvfb ./bench/run-benchmarks $(BUILD_DIR)

# The whole suite, GUI tests included, under AddressSanitizer and UBSan.
test-asan: configure-asan
	cmake --build $(ASAN_DIR)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp \
	ctest --test-dir $(ASAN_DIR) --output-on-failure

# Coverage-guided fuzzing of the file readers and the writer, for a bounded time.
fuzz:
	@./scripts/install-deps --fuzz
	./scripts/fuzz

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build test-deps
	cd $(BUILD_DIR) && cpack -G DEB

screenshots: build test-deps
	./scripts/with-xvfb ./scripts/screenshots $(BUILD_DIR)

deps:
	@./scripts/install-deps

# After deps, so that the two never run apt-get at once.
test-deps: deps
	@./scripts/install-deps --test

# $(call configure_dir,DIR,FLAGS,OPTIONS) configures DIR with FLAGS and OPTIONS:
# afresh when DIR has no build.ninja or was configured with other FLAGS (the
# cache is started afresh, so a dropped flag goes too); otherwise it only turns
# on those of OPTIONS (-DNAME=ON) that the cache has off. Options are turned on,
# never off: after `make test`, `make build` still builds the program alone (it
# names its target) without configuring the tests away and back.
configure_dir = stamp=$(1)/.pennywren-cmake-flags; \
	if [ ! -f $(1)/build.ninja ] || [ "$$(cat $$stamp 2>/dev/null)" != "$(strip $(2))" ]; then \
	  rm -f $(1)/CMakeCache.txt; \
	  cmake -S . -B $(1) -G Ninja $(2) $(3) && printf '%s\n' "$(strip $(2))" > $$stamp; \
	else \
	  off=; \
	  for name in $(patsubst -D%=ON,%,$(3)); do \
	    grep -qx "$$name:BOOL=ON" $(1)/CMakeCache.txt || off="$$off -D$$name=ON"; \
	  done; \
	  [ -z "$$off" ] || cmake -S . -B $(1) $$off; \
	fi

configure: deps
	@$(call configure_dir,$(BUILD_DIR),$(CMAKE_FLAGS),)

configure-tests: test-deps
	@$(call configure_dir,$(BUILD_DIR),$(CMAKE_FLAGS),$(TEST_OPTIONS))

configure-bench: test-deps
	@$(call configure_dir,$(BUILD_DIR),$(CMAKE_FLAGS),$(BENCH_OPTIONS))

configure-asan: test-deps
	@$(call configure_dir,$(ASAN_DIR),$(ASAN_FLAGS),$(TEST_OPTIONS))

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
