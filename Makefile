# mirel: the two commands a new user needs are `make run` and `make test`;
# both install what the machine lacks first.

JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build --preset

.PHONY: all deps bench-deps build run test test-asan tidy tidy-changed tidy-full bench fuzz templates guide-shots install deb clean

all: build

deps:
	@scripts/install-deps.sh

build/default/build.ninja:
	cmake --preset default
build/asan/build.ninja:
	cmake --preset asan
build/bench/build.ninja:
	cmake --preset bench
build/fuzz/build.ninja:
	cmake --preset fuzz

build: deps build/default/build.ninja
	$(CMAKE_BUILD) default -j $(JOBS)

run: build
	@scripts/run.sh build/default/bin

test: build
	ctest --preset default

test-asan: deps build/asan/build.ninja
	$(CMAKE_BUILD) asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --preset asan

# clang-tidy over src/ with .clang-tidy's checks (the default build's compile
# commands; generated moc files come from a build). Sources found clean before
# with the same text, headers and compile command are not checked again
# (MIREL_TIDY_CACHE= checks all: scripts/check-tidy.py).
tidy: build
	@scripts/check-tidy.sh build/default $(JOBS)

# CI's clang-tidy: only the sources changed since the commit .ci/tidy-clean names,
# those including a header changed since then and those with new compile flags
# (every source when .clang-tidy or clang-tidy changed, or the commit is not in
# the history).
tidy-changed: build
	@scripts/check-tidy.sh --changed-since .ci/tidy-clean build/default $(JOBS)

# The weekly whole run: every source, no cache; when all are clean and the tree
# is HEAD's, .ci/tidy-clean is rewritten to name HEAD (commit it).
tidy-full: build
	@MIREL_TIDY_CACHE= scripts/check-tidy.sh --write-marker .ci/tidy-clean build/default $(JOBS)

# The benchmarks also need the peer programs (glabels).
bench-deps:
	@scripts/install-deps.sh --bench

bench: bench-deps build/bench/build.ninja
	$(CMAKE_BUILD) bench -j $(JOBS)
	@scripts/run-benchmarks.sh build/bench

# Only the fuzz targets and the libraries they link (clang), each run for
# FUZZ_SECONDS (default 60), FUZZ_JOBS at a time (default: the cores).
fuzz: deps build/fuzz/build.ninja
	$(CMAKE_BUILD) fuzz -j $(JOBS) --target fuzzers
	@scripts/run-fuzzers.sh build/fuzz

# Installs the programs with their templates, guide, menu entry, icon, man
# pages and shell completion under PREFIX (bin/, share/).
PREFIX ?= /usr/local
install: build
	cmake --install build/default --prefix "$(PREFIX)" --strip

# The Debian package (build/default/mirel_VERSION_ARCH.deb): apt install ./mirel_*.deb
deb: build
	@scripts/deb.sh build/default

# Takes the guide's pictures (data/help/images/) from the real windows again
# (commit the result).
guide-shots: build
	@scripts/guide-screenshots.sh build/default

# Makes the default label templates in data/模板/ again (commit the result).
templates: deps build/default/build.ninja
	$(CMAKE_BUILD) default -j $(JOBS) --target mirel-make-templates
	build/default/bin/mirel-make-templates data/模板

clean:
	rm -rf build
