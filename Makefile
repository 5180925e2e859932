# SPDX-License-Identifier: MIT
# Thin wrappers over CMake: configure once into build/, then build incrementally.
MAKEFLAGS += --no-print-directory

BUILD := build
PRESET := dev
SANITIZERS := build-sanitizers

.PHONY: all deps build test sanitizers bench run screenshot movie package web clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake --preset $(PRESET)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)
	@$(MAKE) sanitizers

# clang with ASan and UBSan: the unit and frame tests again, and a bounded fuzz run.
$(SANITIZERS)/CMakeCache.txt: | deps
	cmake --preset sanitizers

sanitizers: deps $(SANITIZERS)/CMakeCache.txt
	cmake --build --preset sanitizers
	ctest --preset sanitizers

# Release build; prints a line per stage and the table, writes the table to docs/benchmarks.md
# and the tools' own output to build-release/bench-results/bench.log. test only runs each
# benchmark once.
bench: deps
	@scripts/bench.sh build-release docs/benchmarks.md

# The viewer alone: no test binary stands between a fresh clone and the window.
run: deps $(BUILD)/CMakeCache.txt
	cmake --build --preset $(PRESET) --target orbitrel
	@scripts/run-viewer.sh $(BUILD)/viewer/orbitrel

# The Debian packages orbitrel and libvectormatrix-dev, built for /usr in build-package/.
package: deps
	@scripts/package.sh build-package dist

screenshot: build
	@scripts/screenshot.sh $(BUILD)/tools/orbitrel-export docs

movie: build
	@scripts/movie.sh $(BUILD)/tools/orbitrel-export docs

# The viewer as a web page in build-web/ (index.html, orbitrel.js, orbitrel.wasm), with emscripten.
build-web/CMakeCache.txt: | deps
	emcmake cmake -S web -B build-web -DCMAKE_BUILD_TYPE=Release

web: deps build-web/CMakeCache.txt
	cmake --build build-web --parallel 8
	@echo "The page is in build-web/. To open it, serve the folder:"
	@echo "    python3 -m http.server --bind 127.0.0.1 -d build-web 8000"
	@echo "and open http://127.0.0.1:8000/ in a browser on this machine."

clean:
	rm -rf $(BUILD) $(SANITIZERS) build-release build-package dist build-web
