// AI Denoise: a whole photo from decode to stored file (24 and 60 MP, all cores and 2 cores) with the
// network's time per tile and the peak memory the photo adds; the quality table on a photograph the
// network never saw at three noise levels against the engine's own noise reduction and OpenCV's
// non-local means; and DenoisedCache.image at full size and at its reduced levels, cold and warm.
#include "analysis/AIDenoiser.h"
#include "analysis/DenoisedCache.h"
#include "analysis/DictionaryFeatureProvider.h"
#include "common/WorkDir.h"
#include "fixtures/SyntheticDng.h"
#include "imaging/ColorSpace.h"
#include "imaging/Resample.h"
#include "render/NoiseReduction.h"
#include "render/PhotoSource.h"
#include "support/ResourceLookup.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#include <tbb/global_control.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace {

using namespace lumivale;
using bench::workDir;

// The photograph held out of training (tools/train-denoiser), from mate-backgrounds.
const char* const heldOutPhoto = "/usr/share/backgrounds/mate/nature/Storm.jpg";
// Base of the noise seeds: the quality table adds the level's index, so its three levels draw from
// seeds 777, 778 and 779 and repeat exactly from run to run.
constexpr unsigned heldOutSeed = 777;

// Empty when the lookup finds no model. The benchmarks test for that and skip with an error
// instead of building a network from no file.
QString modelPath() { return ResourceLookup::path(QStringLiteral("Denoiser.onnx")).value_or(QString()); }

// The first two fields of statm are total and resident size, both counted in pages, hence the page
// size: 25,600 resident pages of 4096 bytes give 100 MB. If the file can't be read, both stay 0
// and so does the result.
double residentMB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The highest resident size while it lives, sampled every 10 ms.
struct PeakMemory {
    // The atomics must stay declared before the thread: members are initialised in order, and the
    // sampler reads them as soon as it starts.
    std::atomic<bool> running{true};
    std::atomic<double> peak{0};
    std::thread sampler{[this] {
        while (running) {
            // Load, compare and store are separate steps, which is enough because the sampler is
            // the only writer. A spike shorter than the sleep can fall between two samples.
            peak = std::max(peak.load(), residentMB());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }};
    // A thread that is still joinable when destroyed ends the program, so leaving the scope early
    // has to join it too. After an explicit stop() this does nothing more.
    ~PeakMemory() { stop(); }
    double stop() {
        if (sampler.joinable()) {
            running = false;
            sampler.join();
        }
        return peak;
    }
};

// The file is made once per size and then reused by name without a look at its contents, so
// changed options take effect only where no file of that size exists yet. Returns an empty string
// if writing fails.
QString dngOf(int width, int height) {
    const QString file = workDir().filePath(QStringLiteral("denoise-%1x%2.dng").arg(width).arg(height));
    if (QFile::exists(file)) return file;
    fixtures::DngOptions options;
    options.width = width;
    options.height = height;
    options.noise = 0.02;
    return fixtures::writeDNG(file, options) ? file : QString();
}

// TBB and OpenCV keep separate thread limits, so both are set. TBB's holds only while the control
// object lives, which is why the work runs inside as a callback; OpenCV's stays until changed and
// is put back by hand. Zero or less runs the work with no limit.
void limitThreads(int threads, const std::function<void()>& fn) {
    if (threads <= 0) return fn();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
    const int before = cv::getNumThreads();
    cv::setNumThreads(threads);
    fn();
    cv::setNumThreads(before);
}

// A whole photo: decode, gain, tiles, repair, store. args: megapixels (24 or 60), threads (0 = all).
void BM_DenoisePhoto(benchmark::State& state) {
    const int mp = int(state.range(0)), threads = int(state.range(1));
    // Any value other than 60 falls back to 6000 x 4000; 9504 x 6336 is 60.2 megapixels.
    const int width = mp == 60 ? 9504 : 6000, height = mp == 60 ? 6336 : 4000;
    const QString photo = dngOf(width, height);
    if (photo.isEmpty() || modelPath().isEmpty()) return state.SkipWithError("no photo or no model");
    AIDenoiser denoiser(modelPath());
    int tiles = 0;
    double baseline = 0, peak = 0;
    double decodeS = 0, networkS = 0, pipelineS = 0, storeS = 0;
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    for (auto _ : state) {
        limitThreads(threads, [&] {
            // Taken after the denoiser is constructed, so memory its constructor claims is not
            // counted as added by the photo. The two per-step peaks below subtract this same
            // figure.
            baseline = residentMB();
            PeakMemory memory;
            denoiser.denoise(photo, [&](double) { ++tiles; }, 0);
            peak = memory.stop();
        });
        // The same steps one by one, untimed by the framework, for where the time goes.
        state.PauseTiming();
        limitThreads(threads, [&] {
            const auto t0 = Clock::now();
            auto source = PhotoSource::open(photo);
            auto decoded = source ? source->baseImage(1, 0) : std::nullopt;
            // Lets go of the source before the pipeline's memory is sampled, leaving the decoded
            // image as what this step carries on with.
            source.reset();
            if (!decoded) return;
            const auto t1 = Clock::now();
            PeakMemory pipelineMemory;
            // Starts the first tile's interval. The gain is worked out as an argument of the call
            // below, so its time and the pipeline's set-up fall into that first tile; whatever
            // follows the last callback counts only towards pipeline_s.
            auto previous = Clock::now();
            Image result = denoiser.runPipeline(*decoded, [&](double) {
                const auto now = Clock::now();
                networkS += seconds(previous, now); // tile: strip share, network, accumulation
                previous = now;
            }, AIDenoiser::gain(0, *decoded));
            // Done before the store's sampler starts, so the decoded input does not weigh on the
            // store's peak.
            decoded.reset();
            state.counters["peak_MB_pipeline"] = pipelineMemory.stop() - baseline;
            const auto t2 = Clock::now();
            PeakMemory storeMemory;
            DenoisedCache::store(std::move(result), photo);
            state.counters["peak_MB_store"] = storeMemory.stop() - baseline;
            const auto t3 = Clock::now();
            decodeS += seconds(t0, t1);
            pipelineS += seconds(t1, t2);
            storeS += seconds(t2, t3);
        });
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["tiles"] = double(tiles) / n;
    state.counters["decode_s"] = decodeS / n;
    // The tiles were counted in the timed pass and the seconds in the step-by-step pass, so this
    // relies on both cutting the photo into the same number of tiles. The max keeps a run without
    // tiles from dividing by zero.
    state.counters["tile_ms"] = 1000 * networkS / n / std::max(1.0, double(tiles) / n);
    state.counters["pipeline_s"] = pipelineS / n;
    state.counters["store_s"] = storeS / n;
    state.counters["peak_MB_added"] = peak - baseline;
    state.counters["peak_MB"] = peak;
    // The 24-megapixel runs share one DNG, so the entry is removed to let the 2-thread run start
    // without the one stored by the run on all cores.
    DenoisedCache::remove(photo);
}
BENCHMARK(BM_DenoisePhoto)->Args({24, 0})->Args({24, 2})->Args({60, 0})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The network alone on one 512-pixel tile.
void BM_NetworkTile(benchmark::State& state) {
    if (modelPath().isEmpty()) return state.SkipWithError("no model");
    const int threads = int(state.range(0));
    auto network = NeuralNetwork::load(modelPath());
    DictionaryFeatureProvider input;
    // One image of three 512 x 512 planes, 786,432 values, filled below with repeatable noise
    // between 0 and 0.999.
    auto array = std::make_shared<MultiArray>(MultiArray::zeros({1, 3, 512, 512}));
    std::mt19937 rng(1);
    for (float& v : array->values) v = float(rng() % 1000) / 1000.0f;
    input.set(QStringLiteral("noisy"), array);
    // The timing loop sits inside the callback so that the thread limit covers the warm-up and
    // every timed prediction.
    limitThreads(threads, [&] {
        network->prediction(input); // warm-up: OpenCV plans the layers on first use
        for (auto _ : state) benchmark::DoNotOptimize(network->prediction(input));
    });
}
BENCHMARK(BM_NetworkTile)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// ---- Quality ----------------------------------------------------------------------------------------------

struct NoiseLevel {
    const char* name;
    // Variance is a x + b at signal x, after exposure has scaled the light. A green value of 1
    // becomes 0.8 at "low" with a deviation of 0.02, about 40 to 1; at "high" it becomes 0.15 with
    // 0.043, about 3.5 to 1.
    double a, b, exposure;
};
// The same three levels the training tool reports for the held-out photograph.
const NoiseLevel levels[] = {{"low", 5e-4, 1e-6, 0.8}, {"mid", 3e-3, 1e-5, 0.4}, {"high", 1.2e-2, 5e-5, 0.15}};

// A camera's path from linear light: RGGB mosaic (white-balance gains R 2.0, B 1.6 undone), shot and read
// noise of variance a x + b, bilinear demosaic, the gains, sRGB, 0..1. With noise = false, the target.
Image cameraPath(const Image& linear, const NoiseLevel& level, bool noise, unsigned seed) {
    const int w = linear.width(), h = linear.height();
    const float wb[3] = {2.0f, 1.0f, 1.6f};
    // Colour index of a mosaic site: even rows run red, green and odd rows green, blue.
    const auto site = [](int x, int y) { return (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2); };
    std::vector<float> raw(std::size_t(w) * h);
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = site(x, y);
            // Dividing by the gain here and multiplying after the demosaic cancel out: red 0.5 at
            // exposure 0.8 is stored as 0.2 and comes back as 0.4, which is 0.5 x 0.8. The clamp
            // stands for sensor clipping and also keeps the variance below from going negative.
            float v = std::clamp(linear.pixel(x, y)[c] * float(level.exposure) / wb[c], 0.0f, 1.0f);
            const float n = normal(rng);
            if (noise) v += n * std::sqrt(float(level.a) * v + float(level.b));
            raw[std::size_t(y) * w + x] = v;
        }
    // Mirrors about the edge pixel without repeating it: -1 becomes 1 and n becomes n - 2. Both
    // keep the parity of the coordinate, so a mirrored neighbour has the colour the pattern would
    // have had there; repeating the edge would break that.
    const auto reflect = [](int v, int n) { return v < 0 ? -v : v >= n ? 2 * n - v - 2 : v; };
    // Bilinear kernels, as the training tool's: red and blue 1 / 0.5 / 0.25, green 1 / 0.25 / 0.
    const float redBlue[3][3] = {{0.25f, 0.5f, 0.25f}, {0.5f, 1, 0.5f}, {0.25f, 0.5f, 0.25f}};
    const float green[3][3] = {{0, 0.25f, 0}, {0.25f, 1, 0.25f}, {0, 0.25f, 0}};
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = out.mutablePixel(x, y);
            for (int c = 0; c < 3; ++c) {
                const auto& k = c == 1 ? green : redBlue;
                float sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xr = reflect(x + dx, w), yr = reflect(y + dy, h);
                        // Only sites of the wanted colour add to the sum, and their weights come
                        // to 1 in each case, so no division is needed. Red at a red site takes the
                        // centre alone, between two reds 0.5 + 0.5, and at a blue site four
                        // corners of 0.25.
                        if (site(xr, yr) == c) sum += k[dy + 1][dx + 1] * raw[std::size_t(yr) * w + xr];
                    }
                px[c] = std::clamp(imaging::srgbEncode(sum * wb[c]), 0.0f, 1.0f);
            }
            px[3] = 1;
        }
    return out;
}

// OpenCV's colour order is blue, green, red, hence the index 2 - c. Rounding to 8 bits here puts
// all the methods on the same footing before PSNR is taken.
cv::Mat bytesOf(const Image& srgb) {
    cv::Mat out(srgb.height(), srgb.width(), CV_8UC3);
    for (int y = 0; y < srgb.height(); ++y)
        for (int x = 0; x < srgb.width(); ++x)
            for (int c = 0; c < 3; ++c)
                out.at<cv::Vec3b>(y, x)[2 - c] = cv::saturate_cast<uchar>(std::lround(std::clamp(srgb.pixel(x, y)[c], 0.0f, 1.0f) * 255));
    return out;
}

Image linearOf(const Image& srgb) {
    Image out = srgb;
    float* p = out.mutableData();
    // Pixels are four floats and the fourth is alpha, which is no light value and must not go
    // through the curve.
    for (std::size_t i = 0; i < out.floatCount(); ++i)
        if (i % 4 != 3) p[i] = imaging::srgbDecode(p[i]);
    return out;
}

Image srgbOf(const Image& linear) {
    Image out = linear;
    float* p = out.mutableData();
    for (std::size_t i = 0; i < out.floatCount(); ++i)
        if (i % 4 != 3) p[i] = std::clamp(imaging::srgbEncode(p[i]), 0.0f, 1.0f);
    return out;
}

double psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

void BM_DenoiseQuality(benchmark::State& state) {
    const auto source = PhotoSource::open(QString::fromUtf8(heldOutPhoto));
    const auto model = modelPath();
    if (!source || model.isEmpty()) return state.SkipWithError("held-out photo (mate-backgrounds) or model missing");
    const auto decoded = source->baseImage(1, 0);
    if (!decoded) return state.SkipWithError("held-out photo unreadable");
    // Reduced three times, as in training: its own noise and artefacts vanish.
    Image clean = imaging::lanczosResize(*decoded, decoded->width() / 3, decoded->height() / 3);
    clean.setOrigin(0, 0);
    AIDenoiser denoiser(model);

    for (auto _ : state) {
        std::printf("\nPSNR (dB, 8-bit sRGB) on %s, seed %u, %d x %d\n", heldOutPhoto, heldOutSeed, clean.width(),
                    clean.height());
        std::printf("%-6s %8s %10s %14s %12s %12s %12s\n", "level", "noisy", "AI", "engine (amt)", "AI-engine", "NLM (h)", "AI-NLM");
        int i = 0;
        for (const NoiseLevel& level : levels) {
            // The target takes the same path without the noise, so losses from exposure, clipping
            // and the demosaic are in both images and the score measures noise removal alone.
            const Image target = cameraPath(clean, level, false, heldOutSeed + i);
            const Image noisy = cameraPath(clean, level, true, heldOutSeed + i);
            ++i;
            const cv::Mat want = bytesOf(target), noisyBytes = bytesOf(noisy);
            const Image noisyLinear = linearOf(noisy);
            // The pipeline and the engine's denoiser are given linear light, while the scores are
            // taken in sRGB, so the result is encoded again first.
            const Image ai = srgbOf(denoiser.runPipeline(noisyLinear, {}, AIDenoiser::gain(0, noisyLinear)));
            const double aiPsnr = psnr(bytesOf(ai), want);
            double engineBest = 0;
            int engineAmount = 0;
            // The engine and non-local means each keep their best setting as judged against the
            // target itself, while the network runs once. The margins printed are therefore
            // against rivals tuned with the answer in hand.
            for (int amount : {25, 50, 75, 100}) {
                const double p = psnr(bytesOf(srgbOf(Renderer::denoise(noisyLinear, false, amount, 1, 50, 50, 1))), want);
                if (p > engineBest) engineBest = p, engineAmount = amount;
            }
            double nlmBest = 0;
            int nlmH = 0;
            for (int h : {3, 5, 7, 10, 14, 18, 24, 30}) {
                cv::Mat out;
                cv::fastNlMeansDenoisingColored(noisyBytes, out, float(h), float(h), 7, 21);
                const double p = psnr(out, want);
                if (p > nlmBest) nlmBest = p, nlmH = h;
            }
            std::printf("%-6s %8.2f %10.2f %9.2f (%3d) %12.2f %7.2f (%2d) %12.2f\n", level.name, psnr(noisyBytes, want), aiPsnr,
                        engineBest, engineAmount, aiPsnr - engineBest, nlmBest, nlmH, aiPsnr - nlmBest);
            state.counters[std::string(level.name) + "_AI_minus_engine_dB"] = aiPsnr - engineBest;
            state.counters[std::string(level.name) + "_AI_minus_NLM_dB"] = aiPsnr - nlmBest;
        }
        std::fflush(stdout);
    }
}
BENCHMARK(BM_DenoiseQuality)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ---- The cache ---------------------------------------------------------------------------------------------

const QString& cachedPhoto() {
    static const QString photo = [] {
        const QString path = dngOf(600, 400); // only its key matters
        // Stored under the small DNG's path, this 24-megapixel gradient is 384 million bytes of
        // float pixels. The static initialiser builds and stores it once for all the argument
        // sets.
        Image entry(6000, 4000);
        float* p = entry.mutableData();
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 6000; ++x, p += 4) {
                p[0] = float(x) / 6000;
                p[1] = float(y) / 4000;
                p[2] = 0.5f;
                p[3] = 1;
            }
        DenoisedCache::store(entry, path);
        return path;
    }();
    return photo;
}

// arg: the requested width (6000 full, 3000 level 1, 1500 level 2, 750 level 3); cold drops the copies first.
void BM_CacheImage(benchmark::State& state) {
    const QString& photo = cachedPhoto();
    const int width = int(state.range(0));
    const bool cold = state.range(1) != 0;
    // Warm runs make one untimed request first, so that the loop measures repeated requests for
    // the same size. The height keeps the entry's 3:2 shape: 3000 gives 2000 and 750 gives 500.
    if (!cold) DenoisedCache::image(photo, width, width * 2 / 3);
    for (auto _ : state) {
        // Evicted within the timed loop, so a cold figure includes the eviction as well as the
        // request; without it only the first iteration would be cold.
        if (cold) DenoisedCache::evictScaled(photo);
        benchmark::DoNotOptimize(DenoisedCache::image(photo, width, width * 2 / 3));
    }
}
BENCHMARK(BM_CacheImage)
    ->ArgNames({"width", "cold"})
    ->Args({6000, 1})->Args({3000, 1})->Args({1500, 1})->Args({750, 1})
    ->Args({3000, 0})->Args({1500, 0})->Args({750, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
