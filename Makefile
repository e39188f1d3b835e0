# Pennywren: `make run` to start the program, `make test` to run every test.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: run test build bench deps test-deps configure clean

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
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

deps:
	@./scripts/install-deps

test-deps:
	@./scripts/install-deps --test

configure:
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

clean:
	rm -rf $(BUILD_DIR)
