# SHELFWARD: thin wrapper around CMake and CTest.
#   make demo   build, create the sample shop demo-shop/ (setup --demo) when it is missing,
#               start keepbook in it
#   make test   install what is missing, build with AddressSanitizer and UBSan, run every test
#   make build  build the programs into build/bin/
#   make package  build a Debian package of the programs, their manual pages, copyright and
#               changelog into build/
#   make bench  build and run the benchmarks: one table, ours beside each reference
#   make pty-measure  keepbook's idle CPU, wake-ups and terminal bytes through a pty
#   make fuzz   build the fuzz targets with clang and run each for FUZZ_SECONDS

BUILD      ?= build
TEST_BUILD ?= build-test
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
PTY_SECONDS ?= 20
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO       ?= demo-shop

# Debian packages the build and the tests need.
PACKAGES = cmake ninja-build g++ libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev \
           tmux faketime dpkg-dev man-db lintian libarchive-dev \
           pkg-config zlib1g-dev
# And what only the benchmarks need (the SQLite reference rows).
BENCH_PACKAGES = libsqlite3-dev

.PHONY: all build demo test bench pty-measure fuzz deps clean package

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELFWARD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

package: build
	cmake --build $(BUILD) --target package

demo: build
	@if [ ! -d $(DEMO) ]; then $(BUILD)/bin/setup --demo $(DEMO) || { rm -rf $(DEMO); exit 1; }; fi
	cd $(DEMO) && $(abspath $(BUILD))/bin/keepbook

# The optimised programs are built too: the optimiser sees warnings a debug build does not, and
# the package test packages them.
test: build
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSHELFWARD_SANITIZE=ON \
	  -DSHELFWARD_PACKAGE_BUILD=$(abspath $(BUILD))
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# One table: each operation beside its reference, measured in the same run (bench/table.h).
bench: PACKAGES += $(BENCH_PACKAGES)
bench: deps
	sh bench/release-benchmark.sh $(CURDIR)/$(BENCH_BUILD)/gbench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSHELFWARD_TESTS=OFF \
	  -DSHELFWARD_BENCH=ON -DCMAKE_PREFIX_PATH=$(CURDIR)/$(BENCH_BUILD)/gbench
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/shelfward_bench $(BENCH_ARGS)

# Idle CPU, wake-ups, bytes per clock tick and per screen switch of keepbook on an 80 x 25 pty.
pty-measure: build
	python3 bench/pty_measure.py $(BUILD)/bin $(PTY_SECONDS)

fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELFWARD_TESTS=OFF -DSHELFWARD_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target key_decoder_fuzz text_fuzz chain_fuzz check_fuzz
	@for f in key_decoder_fuzz text_fuzz chain_fuzz check_fuzz; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$f; \
	  $(FUZZ_BUILD)/fuzz/$$f $(FUZZ_BUILD)/corpus/$$f -max_total_time=$(FUZZ_SECONDS) -timeout=5 || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
