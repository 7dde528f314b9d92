# Entry points: make deps | test | demo | check | clean
BUILD    ?= _build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
R_LIB    := $(BUILD)/rlib
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: deps test cpp-test asan-test r-install r-test demo check clean fuzz check-memory bench readme

deps:
	@tools/install-deps.sh

test: deps
	@$(MAKE) --no-print-directory cpp-test
	@$(MAKE) --no-print-directory asan-test
	@$(MAKE) --no-print-directory r-test

cpp-test:
	cmake -S vantrel -B $(BUILD)/cpp $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD)/cpp -j $(JOBS)
	cd $(BUILD)/cpp && ctest --output-on-failure -j $(JOBS)

asan-test:
	cmake -S vantrel -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Installs from a copy of the tree, so in-place objects never collide with another build.
r-install:
	@rm -rf $(BUILD)/pkg && mkdir -p $(R_LIB) $(BUILD)/pkg
	@tar --exclude=./_build --exclude=./.git --exclude='*.o' --exclude='*.so' -cf - . | tar -xf - -C $(BUILD)/pkg
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --preclean --no-multiarch -l $(R_LIB) $(BUILD)/pkg

r-test: r-install
	R_LIBS=$(abspath $(R_LIB)) Rscript tools/run-r-tests.R

# Rewrites the outputs of the README's R examples from a fresh run (the R test suite checks them).
readme: r-install
	R_LIBS=$(abspath $(R_LIB)) Rscript tools/readme.R --update README.md

demo: deps r-install
	R_LIBS=$(abspath $(R_LIB)) Rscript inst/demo/demo.R

check: deps
	tools/check-package.sh $(BUILD)

clean:
	rm -rf $(BUILD)
	./cleanup

# libFuzzer targets (clang only, a build of their own), each run FUZZ_SECONDS from its seed corpus.
FUZZ_SECONDS ?= 60
FUZZ_CXX     ?= clang++-14
fuzz: deps
	cmake -S vantrel/fuzz -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	vantrel/fuzz/run-fuzz.sh $(BUILD)/fuzz $(FUZZ_SECONDS)

# The C++ tests and the R tests under valgrind; slow, and not part of `make test`.
check-memory: deps
	tools/check-memory.sh $(BUILD)

# Benchmarks of the learning inner loop, the library built with R's code-generation flags (-O2, PIC,
# no -march=native): microbenchmarks, then the reference search end to end on one thread and on
# BENCH_THREADS (every core), each ending with one "reference search: threads=..." line.
BENCH_CXXFLAGS ?= -O2 -DNDEBUG -fpic -fstack-protector-strong -D_FORTIFY_SOURCE=2
BENCH_THREADS  ?= $(shell nproc 2>/dev/null || echo 2)
bench: deps
	cmake -S vantrel -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="$(BENCH_CXXFLAGS)" -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF -DVANTREL_CLI=OFF >/dev/null
	cmake --build $(BUILD)/bench -j $(JOBS) --target vantrel_bench vantrel_search_bench
	$(BUILD)/bench/bench/vantrel_bench
	$(BUILD)/bench/bench/vantrel_search_bench --threads 1
	$(BUILD)/bench/bench/vantrel_search_bench --threads $(BENCH_THREADS)
