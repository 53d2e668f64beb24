# make test: installs the Debian packages, checks the include directions, builds, runs every test
# (also under the sanitizers) and a short run of every fuzz target.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
CI_FUZZ_SECONDS ?= 60
CMAKE_FLAGS ?=

.PHONY: all deps check-includes build test test-unit test-asan test-tsan fuzz-short fuzz bench demo clean

all: build

deps:
	scripts/install-deps.sh

build/build.ninja:
	cmake -S . -B build -G Ninja $(CMAKE_FLAGS)

build: build/build.ninja
	cmake --build build -j $(JOBS)

build-asan/build.ninja:
	cmake -S . -B build-asan -G Ninja -DVELTRAN_SANITIZE=address -DVELTRAN_BENCH=OFF $(CMAKE_FLAGS)

build-tsan/build.ninja:
	cmake -S . -B build-tsan -G Ninja -DVELTRAN_SANITIZE=thread -DVELTRAN_BENCH=OFF $(CMAKE_FLAGS)

build-fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELTRAN_SANITIZE=fuzz $(CMAKE_FLAGS)

check-includes:
	python3 scripts/check-includes.py

test: deps
	$(MAKE) check-includes
	$(MAKE) test-unit test-asan test-tsan fuzz-short

test-unit: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

test-tsan: build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

fuzz-short: build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzz.sh build-fuzz $(CI_FUZZ_SECONDS)

fuzz: build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	scripts/run-bench.sh build

# The real mvsetup installs, upgrades and uninstalls the sample product in a throw-away root.
demo:
	@if [ "$$(id -u)" != 0 ]; then \
	  echo "make demo: the demo runs mvsetup as root in a throw-away root (a private mount" \
	       "namespace); run it as root."; \
	  exit 1; \
	fi
	$(MAKE) deps build/build.ninja
	cmake --build build -j $(JOBS) --target mvsetup_demo
	build/tests/mvsetup_demo

clean:
	rm -rf build build-asan build-tsan build-fuzz
