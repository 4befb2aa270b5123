# Front door: `make` builds the programs into build/bin, `make test` runs every test
# (a normal and a sanitizer build), `make example` runs the whole chain on the bundled data.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all deps build test test-release test-sanitize example bench exact-scale fuzz clean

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

fuzz:
	sh fuzz/run.sh

clean:
	rm -rf build build-asan build-fuzz build-literal-20k
