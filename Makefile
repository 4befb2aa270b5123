# Front door: `make` builds the programs into build/bin, `make test` runs every test
# (a normal and a sanitizer build), `make example` runs the whole chain on the bundled data.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all deps build test test-release test-sanitize example bench exact-scale fuzz exact clean rdeps rpkg test-r

all: build

# Libraries the build needs, from Debian's packages (installed when missing, as root).
DEPS = libcli11-dev libcsv-dev libboost-dev libboost-math-dev nlohmann-json3-dev libgcrypt20-dev libexpat1-dev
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
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCHAIN_SANITIZE=ON >/dev/null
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

# The R package (r/tfactor): `make rpkg` builds its source tarball into build/r/ with the
# engine's sources and the example data copied in; `make test-r` runs R CMD check on it,
# whose tests compare tf_run with build/bin/tfactor on the example data.
R_DEPS = r-base-core r-base-dev r-cran-rcpp r-cran-testthat r-cran-knitr r-cran-rmarkdown pandoc

rdeps:
	@sh tools/need.sh $(DEPS) $(R_DEPS)

rpkg: rdeps
	MAKEFLAGS=-j$(JOBS) sh r/build.sh

test-r: build rpkg
	MAKEFLAGS=-j$(JOBS) sh r/check.sh build/bin/tfactor

clean:
	rm -rf build build-asan build-fuzz build-literal build-small build-small-literal build-exact \
	  build-literal-20k
	sh r/tfactor/cleanup; rm -f r/tfactor/src/eng_*.cpp r/tfactor/src/*.h; rm -rf r/tfactor/data
