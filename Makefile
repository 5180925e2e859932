# SPDX-License-Identifier: MIT
# Thin wrappers over CMake. Each target installs only the Debian packages it needs, then
# configures (quick once done: it picks up CI and newly installed parts) and builds.
MAKEFLAGS += --no-print-directory

BUILD := build
PRESET := dev
SANITIZERS := build-sanitizers
THREADS := build-threads

.PHONY: all deps build configure test test-fresh library-builds test-next check-fresh-root check-debian check-debian-cross dist sanitizers sanitizer-tests thread-sanitizer-tests bench run screenshot movie package web docs clean

all: build

# Every package any target needs; `scripts/install-deps.sh --list GROUP` shows a target's own.
deps:
	@scripts/install-deps.sh test

configure:
	@cmake --preset $(PRESET) >/dev/null

build: deps
	@$(MAKE) configure
	cmake --build --preset $(PRESET)

# Every test, then the sanitizers' runs whatever the first gave; at the end, why tests were
# skipped and which failed, in every build. The status is non-zero if any run failed.
test: build
	@status=0; \
	ctest --preset $(PRESET) || status=1; \
	$(MAKE) sanitizer-tests || status=1; \
	$(MAKE) thread-sanitizer-tests || status=1; \
	scripts/test-report.sh $(BUILD) $(SANITIZERS) $(THREADS); \
	exit $$status

# A fresh minimal Debian 12 root, made for the run and removed after it: make test there, on a
# clone of the last commit, with only what a new machine has (see docs/testing.md).
test-fresh:
	@scripts/fresh-root.sh make test

# The library as strangers build it (-march in its flags, LTO, a parent project, libc++, Debug,
# static), with this machine's compilers, each build printing the one table of bits.
library-builds:
	@scripts/install-deps.sh next
	@tests/consumer/builds.sh

# The same in a fresh Debian 13 root, with its g++ 14 and clang 19.
test-next:
	@ORBITREL_FRESH_SUITE=trixie scripts/fresh-root.sh make library-builds

# fresh-root.sh itself, with cheap commands: two runs at once, a killed run, the sweep. Run on
# the machine (it needs root), not by make test, which runs inside such a root.
check-fresh-root:
	@tests/fresh-root/check.sh

# The source package (debian/) as Debian's tools take it, in a fresh root: built offline by
# dpkg-buildpackage, then lintian --pedantic, the autopkgtests and piuparts.
check-debian:
	@scripts/fresh-root.sh tests/debian/check.sh

# The architecture-dependent packages cross-built for i386 and arm64, each in a fresh root.
check-debian-cross:
	@scripts/fresh-root.sh tests/debian/cross.sh i386
	@scripts/fresh-root.sh tests/debian/cross.sh arm64

# clang with ASan and UBSan: the unit and frame tests again, and a bounded fuzz run.
sanitizers: sanitizer-tests
	@scripts/test-report.sh $(SANITIZERS)

sanitizer-tests: deps
	@cmake --preset sanitizers >/dev/null
	cmake --build --preset sanitizers
	ctest --preset sanitizers

# clang with ThreadSanitizer: the generator's tests, threads drawing from the shared instance
# among them.
thread-sanitizer-tests: deps
	@cmake --preset threads >/dev/null
	cmake --build --preset threads
	ctest --preset threads

# Release build; prints a line per stage and the table, writes the table to docs/benchmarks.md
# and the tools' own output to build-release/bench-results/bench.log. test only runs each
# benchmark once.
bench:
	@scripts/install-deps.sh bench
	@scripts/bench.sh build-release docs/benchmarks.md

# The viewer alone: the compiler, CMake and the viewer's libraries, and no test binary between
# a fresh clone and the window.
run:
	@scripts/install-deps.sh run
	@$(MAKE) configure
	cmake --build --preset $(PRESET) --target orbitrel
	@scripts/run-viewer.sh $(BUILD)/viewer/orbitrel

# The library's reference manual, HTML from its public headers, in build-docs/html/.
docs:
	@scripts/install-deps.sh docs
	@scripts/docs.sh build-docs

# The Debian packages of debian/ (the viewer, the screensaver, the shared libraries, -dev and
# -doc), built by dpkg-buildpackage -b into dist/, its log in build-package/.
package:
	@scripts/install-deps.sh package
	@scripts/package.sh build-package dist

# The source tarball of the last commit and its SHA-256 sum, into dist/: the same bytes for the
# same commit.
dist:
	@scripts/install-deps.sh dist
	@scripts/dist.sh dist

screenshot:
	@scripts/install-deps.sh export
	@$(MAKE) configure
	cmake --build --preset $(PRESET) --target orbitrel-export
	@scripts/screenshot.sh $(BUILD)/tools/orbitrel-export docs

movie:
	@scripts/install-deps.sh export
	@$(MAKE) configure
	cmake --build --preset $(PRESET) --target orbitrel-export
	@scripts/movie.sh $(BUILD)/tools/orbitrel-export docs

# The viewer as a web page, with emscripten: the site alone in build-web/ (index.html, its styles,
# address.js, bridge.js, ui.js, orbitrel.js, orbitrel.wasm, inpage.js, icon.svg, the manifest and
# the service worker), built in build-web-tree/.
build-web-tree/CMakeCache.txt:
	emcmake cmake -S web -B build-web-tree -DCMAKE_BUILD_TYPE=Release -DORBITREL_SITE_DIR=$(CURDIR)/build-web

web:
	@scripts/install-deps.sh web
	@$(MAKE) build-web-tree/CMakeCache.txt
	cmake --build build-web-tree --parallel 8
	@echo "The page is in build-web/. To open it, serve the folder:"
	@echo "    python3 -m http.server --bind 127.0.0.1 -d build-web 8000"
	@echo "and open http://127.0.0.1:8000/ in a browser on this machine."

clean:
	rm -rf $(BUILD) $(SANITIZERS) $(THREADS) build-release build-package dist build-web build-web-tree build-docs
