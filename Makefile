# Thin wrappers over CMake: configure once into build/, then build incrementally.
MAKEFLAGS += --no-print-directory

BUILD := build
PRESET := dev

.PHONY: all deps build test run screenshot clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake --preset $(PRESET)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

run: build
	@scripts/run-viewer.sh $(BUILD)/viewer/orbitrel

screenshot: build
	@scripts/screenshot.sh $(BUILD)/tools/orbitrel_screenshot docs

clean:
	rm -rf $(BUILD)
