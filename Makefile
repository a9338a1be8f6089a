# Thin wrapper over the setup script and the CMake presets.
#   make demo            set up, build and run the demo agent
#   make test            set up, build and run the tests
#   SANITIZE=1 make test the same under AddressSanitizer + UBSan
#   make bench           build and run the benchmarks
PRESET := $(if $(SANITIZE),sanitize,default)
JOBS ?= $(shell nproc)
# Medians of repetitions: one sample says little on a shared machine.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

.PHONY: setup build demo test bench clean

setup:
	@./scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

demo: build
	@./build/$(PRESET)/examples/mcast-demo

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

bench: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@for b in build/default/bench/bench_*; do echo "== $$b"; $$b $(BENCH_ARGS); done

clean:
	rm -rf build
