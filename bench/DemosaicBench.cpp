// The Bayer demosaic: ours against LibRaw's methods, speed and quality side by side. Speed on a 24 MP
// mosaic (6000 x 4000); quality on a 1200 x 800 scene of fine detail, saturated colour and edges at every
// angle, as PSNR against the truth (dB, higher is better), false colour on edges and the share of pixels
// that zipper (lower is better), printed as counters beside the time. Run under `taskset -c 0,1` for
// the 2-core figures.
// oneTBB first: Qt defines a macro `emit` that its headers use as a name.
#include <tbb/task_arena.h>

#include "fixtures/DemosaicQuality.h"
#include "imaging/Demosaic.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace lumivale;

constexpr imaging::BayerPattern rggb{0, 1, 1, 2};

struct Scene {
    int width, height;
    Image truth;
    std::vector<float> mosaic;
    Scene(int w, int h) : width(w), height(h), truth(fixtures::demosaicScene(w, h)), mosaic(fixtures::bayerMosaicOf(truth, rggb)) {}
};

const Scene& large() {
    static const Scene scene(6000, 4000);
    return scene;
}

const Scene& small() {
    static const Scene scene(1200, 800);
    return scene;
}

const char* methodName(std::int64_t method) {
    switch (method) {
    case -1: return "ours";
    case 0: return "LibRaw bilinear";
    case 1: return "LibRaw VNG";
    case 2: return "LibRaw PPG";
    case 3: return "LibRaw AHD";
    case 4: return "LibRaw DCB";
    case 11: return "LibRaw DHT";
    case 12: return "LibRaw AAHD";
    default: return "?";
    }
}

// Ours alone: the mosaic read row by row from memory into the RGB result, nothing else.
void BM_Demosaic24MP(benchmark::State& state) {
    const Scene& s = large();
    std::vector<float> rgb(std::size_t(s.width) * s.height * 3);
    const imaging::MosaicReader read = [&](int y, int x0, int x1, float* out) {
        const float* in = s.mosaic.data() + std::size_t(y) * s.width;
        std::copy(in + x0, in + x1, out);
    };
    for (auto _ : state) {
        if (!imaging::demosaicBayer(s.width, s.height, rggb, read, rgb.data())) state.SkipWithError("demosaic failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(double(s.width) * s.height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}
BENCHMARK(BM_Demosaic24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);

// LibRaw's methods on the same 24 MP mosaic, from its unpacked data to its developed image.
void BM_LibRawDemosaic24MP(benchmark::State& state) {
    const Scene& s = large();
    for (auto _ : state) {
        auto result = fixtures::libRawDemosaic(s.mosaic, s.width, s.height, rggb, int(state.range(0)));
        if (!result) state.SkipWithError("LibRaw failed");
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(methodName(state.range(0)));
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}
BENCHMARK(BM_LibRawDemosaic24MP)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Quality of each method on the detailed scene (every LibRaw run includes its own set-up).
void BM_DemosaicQuality(benchmark::State& state) {
    const Scene& s = small();
    const std::int64_t method = state.range(0);
    Image result;
    for (auto _ : state) {
        if (method < 0) {
            result = fixtures::ourDemosaic(s.mosaic, s.width, s.height, rggb);
        } else if (auto r = fixtures::libRawDemosaic(s.mosaic, s.width, s.height, rggb, int(method))) {
            result = *r;
        } else {
            state.SkipWithError("LibRaw failed");
            return;
        }
    }
    const auto score = fixtures::scoreDemosaic(result, s.truth, 4);
    state.SetLabel(methodName(method));
    state.counters["PSNR_dB"] = score.psnr;
    state.counters["false_colour"] = score.falseColour;
    state.counters["zipper_%"] = score.zipper;
}
BENCHMARK(BM_DemosaicQuality)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(11)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
