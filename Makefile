# The commands a newcomer needs; each installs what is missing first.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
BENCH_BUILD := build/release
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 600
FUZZ_PARALLEL ?= 3

.PHONY: deps run demo-sharing screenshots test bench fuzz train-denoiser clean

deps:
	scripts/install-deps

# Release build, registered with the desktop for lumivale: links, then started (needs a display).
run:
	@JOBS=$(JOBS) scripts/run

# Album sharing against fakecloud, the stand-in backend, with two users (scripts/demo-sharing says more).
demo-sharing:
	@JOBS=$(JOBS) scripts/demo-sharing

# The app's screens as PNGs in build/screenshots/, taken under a virtual display.
screenshots: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVALE_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target lumivale-screenshots
	tools/screenshots/take $(BENCH_BUILD)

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

# libFuzzer harnesses (clang, ASan and UBSan), each run for FUZZ_SECONDS, FUZZ_PARALLEL at a time; what
# they find is kept in $(FUZZ_BUILD)/crashes/. Not part of the tests: run it by hand.
fuzz:
	scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVALE_FUZZ=ON -DLUMIVALE_TESTS=OFF -DLUMIVALE_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_all
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) scripts/run-fuzz $(FUZZ_BUILD)

# Trains the AI Denoise network again and writes resources/Denoiser.onnx and Denoiser.txt (about
# 10 to 30 minutes on three cores; the same seed gives the same model). Never part of a build or a test.
train-denoiser:
	scripts/install-deps train
	/usr/bin/python3 tools/train-denoiser/train.py

clean:
	rm -rf build
