#include "analysis/NoiseMeter.h"

#include "imaging/Parallel.h"
#include "render/NoiseReduction.h"
#include "render/PhotoSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumivale::NoiseMeter {

namespace {

constexpr int smallestSide = 64;
constexpr int largestSide = 1024;
constexpr int blockSide = 16;
constexpr int fewestBlocks = 10;

// x^(1 / 2.2) on 0..1 read from a table with linear steps between its entries (off by under 1e-7 where
// it matters): the meter takes it of every pixel of a full-size photo.
class DisplayGamma {
public:
    DisplayGamma() {
        for (int i = 0; i <= steps; ++i) table_[i] = float(std::pow(double(i) / steps, 1 / 2.2));
    }
    float operator()(float v) const {
        const float p = v * steps;
        const int i = std::min(int(p), steps - 1);
        return table_[i] + (table_[i + 1] - table_[i]) * (p - float(i));
    }

private:
    static constexpr int steps = 1 << 16;
    float table_[steps + 1];
};

float clampUnit(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; } // NaN gives 0

// One grey plane of the display-referred photo: each colour channel times gain, clamped to 0..1, through
// the display gamma, then weighted 0.25, 0.5, 0.25. Grey commutes with the 2 x 2 means of the smaller
// sizes, so one plane serves all three measurements at a quarter of the memory.
Image displayGrey(const Image& image, float gain) {
    static const DisplayGamma gamma;
    Image grey = Image::uninitialized(Extent{0, 0, image.width(), image.height()}, 1);
    if (grey.isEmpty()) return grey;
    const int w = image.width(), c = image.channels();
    imaging::parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* in = image.row(y);
            float* out = grey.mutableRow(y);
            for (int x = 0; x < w; ++x, in += c) {
                if (c == 1) {
                    out[x] = gamma(clampUnit(in[0] * gain));
                    continue;
                }
                out[x] = 0.25f * gamma(clampUnit(in[0] * gain)) + 0.5f * gamma(clampUnit(in[1] * gain)) +
                         0.25f * gamma(clampUnit(in[2] * gain));
            }
        }
    });
    return grey;
}

struct Block {
    double sigma;
    float mean;
};

} // namespace

double lowEstimate(std::vector<double> sigmas) {
    if (sigmas.empty()) return 0;
    std::sort(sigmas.begin(), sigmas.end());
    const std::size_t k = std::min(sigmas.size(), sigmas.size() < 40 ? std::size_t(3) : sigmas.size() / 10);
    double sum = 0;
    for (std::size_t i = 0; i < k; ++i) sum += sigmas[i];
    return sum / double(k) / 0.612;
}

double levelOf(double estimate) {
    if (!(estimate > 0)) return 0;
    return std::round(std::min(1.0, estimate * 1.15 / 0.1) * 100);
}

Reading reading(double full, double half, double quarter) {
    const double m = std::max({full, 2 * half, 3 * quarter});
    if (!(m >= 0.008)) return {0, false};
    if (m >= 0.02 && half / std::max(full, 0.0001) > 0.68) return {levelOf(m), true};
    return {levelOf(full), false};
}

std::optional<double> noiseLevel(const Image& image) {
    if (image.isEmpty() || image.width() < smallestSide || image.height() < smallestSide) return std::nullopt;
    const int W = image.width(), H = image.height();
    const int V = std::min({largestSide, W, H});
    // The square is centred with its lower edge rounded (rows counted from the bottom), as a picture
    // whose origin is its bottom-left corner places it.
    const int left = int(std::round(W / 2.0 - V / 2.0));
    const int top = H - int(std::round(H / 2.0 - V / 2.0)) - V;

    std::vector<float> grey(std::size_t(V) * V);
    const int c = image.channels();
    imaging::parallelRows(V, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* in = image.pixel(left, top + y);
            float* out = grey.data() + std::size_t(y) * V;
            for (int x = 0; x < V; ++x, in += c)
                out[x] = c == 1 ? clampUnit(in[0])
                                : 0.25f * clampUnit(in[0]) + 0.5f * clampUnit(in[1]) + 0.25f * clampUnit(in[2]);
        }
    });

    // Blocks start at 1, 17, 33 ... and stop where a block would touch the last row or column, so every
    // pixel of a block has all eight neighbours.
    const int perSide = V - 1 > 1 + blockSide ? (V - 2 - blockSide - 1) / blockSide + 1 : 0;
    std::vector<std::optional<Block>> blocks(std::size_t(perSide) * perSide);
    imaging::parallelBands(perSide, 1, [&](int b0, int b1) {
        for (int by = b0; by < b1; ++by)
            for (int bx = 0; bx < perSide; ++bx) {
                const int ox = 1 + bx * blockSide, oy = 1 + by * blockSide;
                float sum = 0, response = 0;
                for (int y = oy; y < oy + blockSide; ++y) {
                    const float* up = grey.data() + std::size_t(y - 1) * V;
                    const float* mid = up + V;
                    const float* down = mid + V;
                    for (int x = ox; x < ox + blockSide; ++x) {
                        sum += mid[x];
                        response += std::fabs(4 * mid[x] - 2 * (mid[x - 1] + mid[x + 1] + up[x] + down[x]) +
                                              (up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1]));
                    }
                }
                const float mean = sum / 256;
                if (mean > 0.06f && mean < 0.94f)
                    blocks[std::size_t(by) * perSide + bx] = Block{response / 256.0 * 1.2533141373155001 / 6, mean};
            }
    });

    std::vector<double> sigmas;
    for (const auto& b : blocks)
        if (b) sigmas.push_back(b->sigma);
    if (sigmas.size() < std::size_t(fewestBlocks)) return std::nullopt;
    const double first = lowEstimate(sigmas);

    // Again without the blocks so dark or bright that clipping could have flattened their noise.
    std::vector<double> inner;
    for (const auto& b : blocks)
        if (b && b->mean > 2.5 * first && b->mean < 1 - 2.5 * first) inner.push_back(b->sigma);
    if (inner.size() < std::size_t(fewestBlocks)) return first;
    return std::max(first, lowEstimate(std::move(inner)));
}

std::optional<Reading> measure(const PhotoSource& source, const EditRecipe& recipe) {
    EditRecipe decode;
    decode.whiteBalance.temperature = recipe.whiteBalance.temperature;
    decode.whiteBalance.tint = recipe.whiteBalance.tint;
    if (source.isRaw()) {
        decode.tone.exposure = recipe.tone.exposure;
        decode.detail.denoise = 1; // keeps the decoder's own noise reduction out of what is measured
    }
    const auto image = source.image(decode, 1, 0);
    if (!image || image->isEmpty()) return std::nullopt;

    // A RAW decode already carries the exposure.
    const double exposure = std::isnan(recipe.tone.exposure) ? 0.0 : recipe.tone.exposure;
    return measureDecoded(*image, source.isRaw() ? 1.0 : std::exp2(std::min(4.0, std::max(0.0, exposure))));
}

std::optional<Reading> measureDecoded(const Image& image, double gain) {
    if (image.isEmpty()) return std::nullopt;
    const Image full = displayGrey(image, float(gain));
    const auto s0 = noiseLevel(full);
    if (!s0) return std::nullopt;
    const Image half = Renderer::downsampleHalf(full);
    const double s1 = noiseLevel(half).value_or(0);
    const double s2 = noiseLevel(Renderer::downsampleHalf(half)).value_or(0);
    return reading(*s0, s1, s2);
}

} // namespace lumivale::NoiseMeter
