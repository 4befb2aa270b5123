# Front door: `make` builds the programs into build/bin, `make test` runs every test
# (a normal and a sanitizer build), `make example` runs the whole chain on the bundled data.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all deps build test test-release test-sanitize example bench exact-scale fuzz exact clean \
  rdeps rpkg test-r windows windows-deps test-windows test-clang dist test-dist

all: build

# Libraries the build needs, from Debian's packages (installed when missing, as root).
DEPS = libcli11-dev libcsv-dev libutf8proc-dev libboost-dev libboost-math-dev nlohmann-json3-dev libgcrypt20-dev libexpat1-dev
# tfactor prepare: projections, zipped downloads.
DEPS += libproj-dev proj-data libzip-dev pkg-config

deps:
	@sh tools/need.sh $(DEPS)

build: deps
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	$(CMAKE) --build build -j $(JOBS)

test-release: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCHAIN_SANITIZE=ON >/dev/null
	$(CMAKE) --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  CHAIN_SANITIZED=1 ctest --output-on-failure -j $(JOBS)

test: test-release test-sanitize

example: build
	sh examples/run.sh

bench: build
	sh bench/run.sh

# tfactor without capacities against the literal programs with raised capacities, at 5,000,
# 10,000 and 20,000 samples (bench/exact_scale.sh; EXACT_SCALE_CASES picks others).
exact-scale: build
	sh bench/exact_scale.sh

# The differential check: the normal build against the literal build (every program running
# its algorithms as written), on random cases for EXACT_SECONDS (default 120), at the
# programs' capacities and at the small capacities below.
SMALL_CAPS = -DCHAIN_QUENDIRA_MAX_SAMPLES=300 -DCHAIN_TORIBALD_MAX_SAMPLES=200 \
  -DCHAIN_TORIBALD_MAX_SPECIES=150 -DCHAIN_TORIBALD_MAX_RECORDS=3000 \
  -DCHAIN_VELMORAN_MAX_SAMPLES=200 -DCHAIN_VELMORAN_MAX_SPECIES=120 -DCHAIN_VELMORAN_MAX_PERIODS=12 \
  -DCHAIN_VELMORAN_MAX_OBSERVATIONS=5000 -DCHAIN_VELMORAN_MAX_WEIGHTS=3000 \
  -DCHAIN_VELMORAN_MAX_EXCLUSIONS=40
PROGRAMS = quendira toribald velmoran
exact: build
	$(CMAKE) -S . -B build-literal -DCMAKE_BUILD_TYPE=Release -DCHAIN_LITERAL=ON >/dev/null
	$(CMAKE) --build build-literal -j $(JOBS) --target $(PROGRAMS)
	$(CMAKE) -S . -B build-small -DCMAKE_BUILD_TYPE=Release $(SMALL_CAPS) >/dev/null
	$(CMAKE) --build build-small -j $(JOBS) --target $(PROGRAMS)
	$(CMAKE) -S . -B build-small-literal -DCMAKE_BUILD_TYPE=Release -DCHAIN_LITERAL=ON $(SMALL_CAPS) >/dev/null
	$(CMAKE) --build build-small-literal -j $(JOBS) --target $(PROGRAMS)
	python3 exact/exact.py

# Fuzzing of the toolkit readers and of the three programs (at the small capacities).
fuzz:
	FUZZ_CAPS="$(SMALL_CAPS)" sh fuzz/run.sh

# The R package (r/tfactor): `make rpkg` builds its source tarball into build/r/ (R CMD
# build resolves the package's links to the engine's folders and the example data);
# `make test-r` installs the package from the source folder of a fresh clone and runs
# R CMD check --as-cran on the tarball, whose tests compare tf_run with build/bin/tfactor
# on the example data. The check needs ggplot2 and tibble for the tests of autoplot() and
# tibbles, LaTeX for the PDF manual, qpdf and checkbashisms (devscripts).
R_DEPS = r-base-core r-base-dev r-cran-rcpp r-cran-testthat r-cran-knitr r-cran-rmarkdown pandoc
R_CHECK_DEPS = r-cran-ggplot2 r-cran-tibble qpdf devscripts git texlive-latex-base \
  texlive-latex-recommended texlive-fonts-recommended

rdeps:
	@sh tools/need.sh $(DEPS) $(R_DEPS)

rpkg: rdeps
	MAKEFLAGS=-j$(JOBS) sh r/build.sh

test-r: build rpkg
	@sh tools/need.sh $(R_CHECK_DEPS)
	MAKEFLAGS=-j$(JOBS) sh r/check.sh build/bin/tfactor

# Windows: the programs cross-built with mingw-w64 into build-windows/bin, statically linked.
# PROJ, SQLite and libzip are built for it from Debian's sources (tools/windows-deps.sh, which
# needs dpkg-source and tclsh for that), zlib is Debian's mingw-w64 package.
WINDEPS = g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev \
  libz-mingw-w64-dev binutils-mingw-w64-x86-64 dpkg-dev tcl

windows-deps:
	@sh tools/need.sh $(WINDEPS) $(DEPS)
	@JOBS=$(JOBS) sh tools/windows-deps.sh build-windows/deps

windows: windows-deps
	$(CMAKE) -S . -B build-windows --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCHAIN_WINDOWS_DEPS="$(CURDIR)/build-windows/deps" >/dev/null
	$(CMAKE) --build build-windows -j $(JOBS)

# The Windows programs under Wine: the whole-chain golden test, the robustness tables and
# the tests of tfactor.
test-windows: windows
	@sh tools/need.sh wine64 python3 locales
	sh tools/test-windows.sh

# The normal test suite built with clang and libc++ (GoogleTest built from its source).
test-clang: deps
	@sh tools/need.sh clang libc++-dev libc++abi-dev googletest
	$(CMAKE) -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ \
	  -DCHAIN_GTEST_SOURCE=/usr/src/googletest >/dev/null
	$(CMAKE) --build build-clang -j $(JOBS)
	cd build-clang && ctest --output-on-failure -j $(JOBS)

# Release archives in dist/: the programs for Linux and Windows, a user's guide, licences,
# the examples.
dist: windows-deps
	sh tools/dist.sh

# make dist twice from scratch: the archives must be the same bytes, and their example
# scripts (the Windows one under Wine) must give the same files.
test-dist: windows-deps
	@sh tools/need.sh wine64 python3 locales unzip
	sh tools/test-dist.sh

clean:
	rm -rf build build-asan build-fuzz build-literal build-small build-small-literal build-exact
	rm -rf build-literal-20k build-windows build-clang build-dist build-dist-check build-dist-deps dist
	cd r/tfactor && sh ./cleanup
