# Thin wrapper over the setup script and the CMake presets.
#   make demo            set up, build and run the demo agent
#   make test            set up, build and run the tests
#   SANITIZE=1 make test the same under AddressSanitizer + UBSan
#   make bench           build and run the benchmarks
#   make fuzz            build the fuzz targets with clang (build/fuzz) and fuzz for a minute
#   make soak            the whole-road soak test, long (SOAK_STEPS, SOAK_SEED; SANITIZE=1 too)
PRESET := $(if $(SANITIZE),sanitize,default)
JOBS ?= $(shell nproc)
# Medians of repetitions: one sample says little on a shared machine.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
# Seconds of fuzzing per target. New inputs go to build/fuzz/corpus; the seeds in fuzz/corpus stay.
FUZZ_TIME ?= 60
# Steps of the long soak run; a seed of 0 picks one from the clock (printed, to replay it).
SOAK_STEPS ?= 20000
SOAK_SEED ?= 0

.PHONY: setup build demo test bench fuzz soak clean

setup:
	@./scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

demo: build
	@./build/$(PRESET)/examples/mcast-demo

# Builds all it can, past a folder that does not compile, runs the tests, then names what did not build.
test: setup
	@cmake --preset $(PRESET) >/dev/null
	@./scripts/test.sh $(PRESET) $(JOBS)

bench: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)
	@for b in build/default/bench/bench_*; do echo "== $$b"; $$b $(BENCH_ARGS); done

fuzz: setup
	@cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	@mkdir -p build/fuzz/corpus/rpf build/fuzz/corpus/mrt-upcall
	@build/fuzz/fuzz_rpf_frame build/fuzz/corpus/rpf fuzz/corpus/rpf -max_total_time=$(FUZZ_TIME) \
	  -artifact_prefix=build/fuzz/ -print_final_stats=1
	@build/fuzz/fuzz_mrt_upcall build/fuzz/corpus/mrt-upcall fuzz/corpus/mrt-upcall -max_total_time=$(FUZZ_TIME) \
	  -artifact_prefix=build/fuzz/ -print_final_stats=1

soak: build
	@MCAST_SOAK_STEPS=$(SOAK_STEPS) MCAST_SOAK_SEED=$(SOAK_SEED) ./build/$(PRESET)/tests/e2e/test_e2e \
	  --gtest_filter='SoakTest.*' --gtest_brief=1

clean:
	rm -rf build
