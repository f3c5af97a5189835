# The commands a newcomer needs; each installs what is missing first.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
BENCH_BUILD := build/release

.PHONY: deps test bench clean

deps:
	scripts/install-deps

# Sanitized build (AddressSanitizer + UBSan) and every test.
test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVALE_SANITIZE=ON -DLUMIVALE_BENCH=OFF
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Release build, every benchmark, then the side-by-side comparison with peer programs.
bench:
	scripts/install-deps bench
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVALE_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done
	@if [ -x bench/compare-peers ]; then bench/compare-peers $(BENCH_BUILD); fi

clean:
	rm -rf build
