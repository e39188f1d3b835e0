# Pennywren: `make run` to start the program, `make test` to run every test.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: run test build bench deps test-deps configure clean test-asan fuzz install package screenshots

run: build
	@if [ -z "$$DISPLAY" ]; then \
	  echo "make run: no graphical display (DISPLAY is not set); start Pennywren from a desktop session." >&2; exit 1; fi
	./$(BUILD_DIR)/pennywren

build: deps configure
	cmake --build $(BUILD_DIR)

test: test-deps configure
	cmake --build $(BUILD_DIR)
	ctest --test-dir $(BUILD_DIR) --output-on-failure

bench: test-deps configure
	cmake --build $(BUILD_DIR) --target benchmarks
	./scripts/with-xvfb ./bench/run-benchmarks $(BUILD_DIR)

# The whole suite, GUI tests included, under AddressSanitizer and UBSan.
test-asan: test-deps
	@[ -f $(ASAN_DIR)/build.ninja ] || cmake -S . -B $(ASAN_DIR) -G Ninja -DPW_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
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

package: test-deps build
	cd $(BUILD_DIR) && cpack -G DEB

screenshots: build test-deps
	./scripts/with-xvfb ./scripts/screenshots $(BUILD_DIR)

deps:
	@./scripts/install-deps

test-deps:
	@./scripts/install-deps --test

# Configures once, and again whenever CMAKE_FLAGS differs from the flags the
# build directory was configured with (a dropped flag goes too: the cache is
# started afresh).
FLAGS_STAMP = $(BUILD_DIR)/.pennywren-cmake-flags
configure:
	@if [ ! -f $(BUILD_DIR)/build.ninja ] || [ "$$(cat $(FLAGS_STAMP) 2>/dev/null)" != "$(CMAKE_FLAGS)" ]; then \
	  rm -f $(BUILD_DIR)/CMakeCache.txt; \
	  cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) && printf '%s\n' "$(CMAKE_FLAGS)" > $(FLAGS_STAMP); \
	fi

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
