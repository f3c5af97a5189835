/*
 * Turns a noisy photo into a cleaned linear image and hands it to the cache. Data flows one way:
 * denoise decodes the file and picks a gain, runPipeline encodes rows on demand, runTilesFrom
 * feeds them tile by tile to the network and blends the answers, and repaintDots then corrects
 * each band of rows before it goes back to linear light. The cleaned image doubles as the output
 * buffer, so the band loop must save original rows before it overwrites them. Tiles run in
 * sequence because they share one input array and one sliding accumulator; only work on separate
 * rows is spread over threads.
 */
#include "analysis/AIDenoiser.h"

#include "analysis/DenoisedCache.h"
#include "analysis/DictionaryFeatureProvider.h"
#include "analysis/ToneStats.h"
#include "imaging/ColorSpace.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Morphology.h"
#include "imaging/Parallel.h"
#include "render/PhotoSource.h"
#include "render/RenderContext.h"

#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace lumivale {

namespace {

// Serves twice: as the least weight a pixel can add and as the least divisor when the sums are
// normalised. It does take effect: where two feathers meet in a tile corner the product is (0.5 /
// 64)^2, about 0.00006.
constexpr float smallestWeight = 0.0001f;
constexpr float overflowLimit = 64.0f;

// The weights sum to 1 and the function is linear, so the luma of a difference equals the
// difference of the lumas. factsKernel relies on this when it passes in differences.
float luma(float r, float g, float b) { return 0.25f * r + 0.5f * g + 0.25f * b; }

// ---- The four per-pixel kernels of the dot repair ----------------------------------------------------

// facts: how far the cleaned pixel rises above its surroundings, the square of the noise removed there,
// and the surroundings' brightness.
std::array<float, 3> factsKernel(const float* cleaned, const float* around, const float* noisy) {
    const float rise = luma(cleaned[0] - around[0], cleaned[1] - around[1], cleaned[2] - around[2]);
    const float removed = luma(noisy[0] - cleaned[0], noisy[1] - cleaned[1], noisy[2] - cleaned[2]);
    // The removed noise is squared here so that blurring it gives a local mean square; the later
    // kernels take the square root to get back to a brightness difference.
    return {rise, removed * removed, luma(around[0], around[1], around[2])};
}

// texture: the squared rise, each pixel's share capped at twice the local removed noise.
float textureKernel(float rise, float spreadRemoved) {
    // The cap keeps a dot from raising the texture level it is later tested against. With
    // spreadRemoved 0.0004 the local noise is 0.02 and the cap 0.04, so a rise of 0.3 adds 0.0016
    // rather than 0.09.
    const float capped = std::min(std::fabs(rise), 2.0f * std::sqrt(std::max(spreadRemoved, 0.0f)));
    return capped * capped;
}

// mark: a dot rises clearly above the noise and the local detail, not so far that it is real detail,
// and sits in surroundings that stay dark once shown.
bool markKernel(float rise, float aroundLuma, float spreadRemoved, float texture, float shownGain, float keep) {
    const float noise = std::sqrt(std::max(spreadRemoved, 0.0f));
    const float own = std::sqrt(std::max(texture, 0.0f));
    // With noise 0.02, own 0.005 and keep 3, a rise counts between max(0.012, 0.015) + 0.003 =
    // 0.018 and 0.06. Where no noise was removed the upper limit is 0, so nothing is marked. A
    // shownGain of 2 limits the test to surroundings darker than 0.1.
    return rise > std::max(0.6f * noise, 3.0f * own) + 0.003f && rise < keep * noise &&
           aroundLuma * shownGain < 0.2f;
}

// paint: a marked pixel takes its surroundings.
void paintKernel(const float* cleaned, const float* around, bool marked, float* out) {
    const float* from = marked ? around : cleaned;
    out[0] = from[0];
    out[1] = from[1];
    out[2] = from[2];
    out[3] = 1.0f;
}

// A one-plane Gaussian with the sampled kernel cut at 3 sigma, edges repeated: its reach is fixed, so a
// band with a wide enough apron gives exactly what the whole frame gives.
std::vector<float> blurPlane(const std::vector<float>& plane, int w, int h, double sigma) {
    const std::vector<float> k = imaging::gridGaussianWeights(sigma);
    // k is one half of a symmetric kernel: k[0] is the centre and k[d] weighs both neighbours at
    // distance d, so r is the reach in pixels.
    const int r = int(k.size()) - 1;
    std::vector<float> across(plane.size()), out(plane.size());
    imaging::parallelBands(h, imaging::bandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* row = plane.data() + std::size_t(y) * w;
            float* dst = across.data() + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                float s = k[0] * row[x];
                for (int d = 1; d <= r; ++d) s += k[d] * (row[std::max(0, x - d)] + row[std::min(w - 1, x + d)]);
                dst[x] = s;
            }
        }
    });
    // The vertical pass reads rows of across that other bands wrote, so it can start only after
    // the horizontal pass has finished for the whole plane. It adds row by row, which walks memory
    // in order.
    imaging::parallelBands(h, imaging::bandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* dst = out.data() + std::size_t(y) * w;
            const float* centre = across.data() + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) dst[x] = k[0] * centre[x];
            for (int d = 1; d <= r; ++d) {
                const float* up = across.data() + std::size_t(std::max(0, y - d)) * w;
                const float* down = across.data() + std::size_t(std::min(h - 1, y + d)) * w;
                for (int x = 0; x < w; ++x) dst[x] += k[d] * (up[x] + down[x]);
            }
        }
    });
    return out;
}

// The display-referred value the network works on: clamped to 0..64, sRGB-encoded (above 1 where the
// photo is brighter than white).
void encodeRow(const float* linear, float* encoded, int width) {
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
            // A NaN fails the first comparison and becomes 0, just like a negative value, so
            // neither reaches the encoder.
            const float v = linear[4 * x + c];
            encoded[4 * x + c] = imaging::srgbEncode(v > 0.0f ? (v < overflowLimit ? v : overflowLimit) : 0.0f);
        }
        encoded[4 * x + 3] = 1.0f;
    }
}

// NaN becomes 0 here too, because it fails the first comparison.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Start of a tile's 448-pixel core, not of the 512-pixel tile. The last core is pulled back to end
// at the image edge: for size 1000 the origins are 0, 448 and 552, not 896. A size below 448 gives
// 0.
int tileOrigin(int index, int size) {
    return std::min(std::max(0, size - AIDenoiser::tileStep), index * AIDenoiser::tileStep);
}

// The feather of one tile axis at index i (0..511) of a tile starting at `start` on an axis of `size`.
float ramp(int i, int start, int size) {
    // A side is feathered only when the tile stops short of the image edge there; elsewhere the
    // weight stays 1. At the regular step of 448 two ramps add up to 1: index 448 of one tile
    // weighs 63.5 / 64 and index 0 of the next 0.5 / 64.
    float w = 1.0f;
    const float top = (float(i) + 0.5f) / float(AIDenoiser::featherLength);
    if (top < 1.0f && start > 0) w = top;
    if (start + AIDenoiser::tileEdge < size)
        w = std::min(w, (float(AIDenoiser::tileEdge - i) - 0.5f) / float(AIDenoiser::featherLength));
    return w;
}

// Where a tile position outside the image takes its value from: the mirrored position, as a tile index,
// or -1 when that lies outside the tile (the edge-repeated value stays). Inside the image: the position.
std::array<int, AIDenoiser::tileEdge> mirrorMap(int start, int size) {
    std::array<int, AIDenoiser::tileEdge> map{};
    for (int i = 0; i < AIDenoiser::tileEdge; ++i) {
        const int p = start + i;
        // The edge pixel itself is repeated: -1 maps to 0 and size to size - 1. With start -32,
        // index 0 is position -32, mirrors to 31 and gives tile index 63. With size 200, index 511
        // is position 479, mirrors to -80 and gives -1.
        const int m = p < 0 ? -p - 1 : p >= size ? 2 * size - p - 1 : p;
        const int t = m - start;
        map[i] = t >= 0 && t < AIDenoiser::tileEdge ? t : -1;
    }
    return map;
}

} // namespace

QString AIDenoiser::description(Failure failure) {
    switch (failure) {
    case Failure::noModel: return QStringLiteral("The AI Denoise model isn't in this copy of Lumivale.");
    case Failure::cannotRead: return QStringLiteral("That photo couldn't be opened.");
    case Failure::failed: return QStringLiteral("AI Denoise couldn't finish this photo.");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

AIDenoiser::Error::Error(Failure failure)
    : std::runtime_error(AIDenoiser::description(failure).toStdString()), failure(failure) {}

AIDenoiser::AIDenoiser(const QString& modelPath) : model(NeuralNetwork::load(modelPath)) {}
AIDenoiser::AIDenoiser(std::shared_ptr<NeuralNetwork> model) : model(std::move(model)) {}

double AIDenoiser::gain(double exposure, const Image& decoded) {
    if (exposure > 0.25) return std::pow(2.0, std::min(4.0, exposure));
    const auto stats = ToneStats::measure(decoded, {});
    // A median of 0.09 gives 2^2.2, about 4.6. The floor of 0.02 prevents a division by zero, and
    // the cap of 8 is lower than the 16 that a set exposure can reach. shownGain undoes the
    // exponent, so below the cap the dot test sees plainly 0.18 / median.
    if (stats && stats->median < 0.18) return std::min(8.0, std::pow(0.18 / std::max(0.02, stats->median), 2.2));
    return 1.0;
}

double AIDenoiser::shownGain(double gain) {
    // NaN needs its own branch since it has no place in the range; it counts as no gain. The clamp
    // keeps the returned factor between 1 and 16^(1/2.2), about 3.5.
    const double g = std::isnan(gain) ? 1.0 : std::min(16.0, std::max(1.0, gain));
    return std::pow(g, 1.0 / 2.2);
}

void AIDenoiser::denoise(const QString& photoPath, const Progress& progress, double exposure) {
    // Declared before everything else in the function, so its destructor runs last, after the
    // images and the source are gone, and also when an exception leaves the function.
    struct ClearCaches {
        ~ClearCaches() { RenderContext::ciContext().clearCaches(); }
    } clearAtEnd;
    Image result;
    {
        std::optional<Image> decoded;
        {
            // The source (and the RAW decoder's buffers) goes as soon as the decode is out.
            const std::shared_ptr<PhotoSource> source = PhotoSource::open(photoPath);
            if (!source) throw Error(Failure::cannotRead);
            decoded = source->baseImage(1, 0);
        }
        if (!decoded || decoded->isEmpty()) throw Error(Failure::cannotRead);
        decoded->setOrigin(0, 0);
        // A NaN or infinite exposure is taken as 0, which sends gain to the measured median
        // instead.
        const double g = gain(std::isfinite(exposure) ? exposure : 0.0, *decoded);
        result = runPipeline(*decoded, progress, g);
    } // the decode and the source go before the file is written
    DenoisedCache::store(std::move(result), photoPath);
}

Image AIDenoiser::runPipeline(const Image& linearIn, const Progress& progress, double gain, int bandRows) {
    Image linear = linearIn;
    linear.setOrigin(0, 0);
    const int W = linear.width(), H = linear.height();
    if (linear.isEmpty() || linear.channels() != 4 || W < smallestEdge || H < smallestEdge)
        throw Error(Failure::cannotRead);
    // The loop below advances by bandRows, so 0 or a negative value would never reach the last
    // row.
    bandRows = std::max(1, bandRows);

    // The network input, made row by row from the decode as the tiles need it.
    const RowSource encodedRows = [&](int y, float* out) {
        // Called from several threads at once: it only reads linear and writes only to the
        // caller's row. The clamp cuts everything above white, which the band loop later adds back
        // from a fresh encoding of the same row.
        encodeRow(linear.row(y), out, W);
        for (int i = 0; i < 4 * W; ++i) out[i] = (i & 3) == 3 ? 1.0f : clamp01(out[i]);
    };
    // Must match the grid in runTilesFrom, or the progress would not end at 1. A 4000 x 3000 photo
    // has 9 x 7 = 63 tiles.
    const int tileCount = ((W + tileStep - 1) / tileStep) * ((H + tileStep - 1) / tileStep);
    Image cleaned = runTilesFrom(W, H, encodedRows, progress, tileCount);

    // The repair, the overflow and the return to linear, band by band, written over the cleaned image.
    // The band's apron above was overwritten by the band before, so those rows are kept aside first.
    const float shown = float(shownGain(gain));
    const std::size_t rowFloats = std::size_t(W) * 4;
    std::vector<float> keptAbove; // original cleaned rows [y0 - apron, y0)
    for (int y0 = 0; y0 < H; y0 += bandRows) {
        const int y1 = std::min(H, y0 + bandRows);
        // For 1000 rows in bands of 256, the second band covers rows 256 to 511 and reads 224 to
        // 543. At the top and bottom of the image the apron shrinks, and repaintDots repeats the
        // true image edge just as it would on the whole frame.
        const int a0 = std::max(0, y0 - repairApron), a1 = std::min(H, y1 + repairApron);
        Image band = Image::uninitialized(Extent{0, 0, W, a1 - a0});
        Image noisy = Image::uninitialized(Extent{0, 0, W, a1 - a0});
        if (band.isEmpty() || noisy.isEmpty()) throw Error(Failure::failed);
        const int kept = y0 - a0;
        // Takes the last kept rows of keptAbove, which still hold the network's values; the rows
        // from y0 down are untouched in cleaned and come from there. These block copies need the
        // rows of an image to lie back to back, 4 * W floats apart.
        if (kept > 0) std::memcpy(band.mutableRow(0), keptAbove.data() + keptAbove.size() - rowFloats * kept, rowFloats * kept * sizeof(float));
        std::memcpy(band.mutableRow(kept), cleaned.row(y0), rowFloats * (a1 - y0) * sizeof(float));
        imaging::parallelBands(a1 - a0, imaging::bandRows, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) encodedRows(a0 + r, noisy.mutableRow(r));
        });

        const Image repaired = repaintDots(band, noisy, shown, 3.0);

        // Has to come before the write loop, which replaces these rows with repaired linear
        // values. With bands shorter than the apron, rows from several bands add up here until the
        // trim below leaves the newest 32.
        keptAbove.insert(keptAbove.end(), cleaned.row(y0), cleaned.row(y0) + rowFloats * (y1 - y0));
        if (keptAbove.size() > rowFloats * repairApron)
            keptAbove.erase(keptAbove.begin(), keptAbove.end() - std::ptrdiff_t(rowFloats * repairApron));
        float* out = cleaned.mutableRow(0);
        imaging::parallelBands(y1 - y0, imaging::bandRows, [&](int r0, int r1) {
            std::vector<float> display(rowFloats);
            for (int r = r0; r < r1; ++r) {
                const int y = y0 + r;
                encodeRow(linear.row(y), display.data(), W);
                const float* rep = repaired.row(y - a0);
                float* dst = out + rowFloats * y;
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // The part above white is added in encoded values, before decoding: an
                        // encoded 1.8 that the network saw as 1 and cleaned to 0.97 becomes 0.97 +
                        // 0.8 = 1.77. At or below white the overflow is 0 and the cleaned value
                        // stands alone.
                        const float overflow = std::min(overflowLimit, std::max(0.0f, display[4 * x + c] - 1.0f));
                        const float base = std::min(overflowLimit, std::max(0.0f, rep[4 * x + c]));
                        dst[4 * x + c] = imaging::srgbDecode(base + overflow);
                    }
                for (int x = 0; x < W; ++x) dst[4 * x + 3] = 1.0f;
            }
        });
    }
    return cleaned;
}

Image AIDenoiser::runTiles(const Image& image, const Progress& progress, int tileCount) {
    Image input = image;
    input.setOrigin(0, 0);
    if (input.isEmpty() || input.channels() != 4) throw Error(Failure::cannotRead);
    // This row source hands the values over without encoding them; the tile fill in runTilesFrom
    // still clamps them to 0..1.
    return runTilesFrom(input.width(), input.height(),
                        [&](int y, float* out) { std::memcpy(out, input.row(y), input.floatsPerRow() * sizeof(float)); },
                        progress, tileCount);
}

Image AIDenoiser::runTilesFrom(int W, int H, const RowSource& rows, const Progress& progress, int tileCount) {
    const int tilesX = (W + tileStep - 1) / tileStep, tilesY = (H + tileStep - 1) / tileStep;
    // Strip width with a margin on both sides, but at least one whole tile. For W = 1000 it is
    // 1064, and the last tile, with its core at 552, ends exactly there: 552 + 512.
    const int S = W > tileStep ? W + 2 * tileMargin : tileEdge;
    const std::size_t band = tileEdge; // accumulator rows: one tile row's reach

    Image result;
    std::vector<float> accumulator, weights, strip, tile;
    try {
        result = Image::uninitialized(Extent{0, 0, W, H});
        accumulator.assign(band * W * 3, 0.0f);
        weights.assign(band * W, 0.0f);
        strip.resize(std::size_t(tileEdge) * S * 4);
        tile.resize(std::size_t(planeValues) * 4);
    } catch (const std::bad_alloc&) {
        throw Error(Failure::failed);
    }
    if (result.isEmpty()) throw Error(Failure::failed);

    // One array serves all tiles. It is registered once and refilled in place, so features must
    // keep sharing it, and a tile's prediction has to be finished before the next tile is written.
    auto input = std::make_shared<MultiArray>(MultiArray::zeros({1, 3, tileEdge, tileEdge}));
    DictionaryFeatureProvider features;
    features.set(QStringLiteral("noisy"), input);

    int bandTop = 0; // image row of accumulator row 0
    int finished = 0;
    for (int ty = 0; ty < tilesY; ++ty) {
        const int tileY = tileOrigin(ty, H);
        const int rowStart = tileY - tileMargin;

        // One strip per tile row: rows rowStart .. rowStart + 511 and columns -32 .. S - 33, edges repeated.
        imaging::parallelBands(tileEdge, imaging::bandRows, [&](int r0, int r1) {
            std::vector<float> row(std::size_t(W) * 4);
            for (int r = r0; r < r1; ++r) {
                rows(std::clamp(rowStart + r, 0, H - 1), row.data());
                float* dst = strip.data() + std::size_t(r) * S * 4;
                for (int s = 0; s < S; ++s) {
                    const int x = std::clamp(s - tileMargin, 0, W - 1);
                    std::memcpy(dst + 4 * s, row.data() + 4 * x, 4 * sizeof(float));
                }
            }
        });

        const auto rowMap = mirrorMap(rowStart, H);
        for (int tx = 0; tx < tilesX; ++tx) {
            const int tileX = tileOrigin(tx, W);
            const int colStart = tileX - tileMargin;
            // Strip column 0 is image column -32, so strip column tileX is image column colStart,
            // the tile's left edge.
            for (int r = 0; r < tileEdge; ++r)
                std::memcpy(tile.data() + std::size_t(r) * tileEdge * 4, strip.data() + (std::size_t(r) * S + tileX) * 4,
                            std::size_t(tileEdge) * 4 * sizeof(float));

            // 480 is tileEdge - tileMargin, the reach from the core's origin to the tile's far
            // edge. A tile wholly within the image has nothing to mirror.
            const bool inside = tileX >= tileMargin && tileY >= tileMargin && tileX + 480 <= W && tileY + 480 <= H;
            if (!inside) {
                const auto colMap = mirrorMap(colStart, W);
                for (int i = 0; i < tileEdge; ++i) {
                    const bool rowOutside = rowStart + i < 0 || rowStart + i >= H;
                    for (int j = 0; j < tileEdge; ++j) {
                        const bool colOutside = colStart + j < 0 || colStart + j >= W;
                        if (!rowOutside && !colOutside) continue;
                        // A coordinate inside the image maps to itself, so one lookup handles
                        // sides and corners alike. In the top tile row, index (0, 40) of an inner
                        // column reads row 63 of the same column.
                        const int mi = rowMap[i], mj = colMap[j];
                        if (mi < 0 || mj < 0) continue;
                        const float* from = tile.data() + (std::size_t(mi) * tileEdge + mj) * 4;
                        float* to = tile.data() + (std::size_t(i) * tileEdge + j) * 4;
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                    }
                }
            }

            float* planes = input->values.data();
            // Turns interleaved pixels into the planar layout of the input's shape: channel c
            // starts at c * 262144.
            for (int p = 0; p < planeValues; ++p)
                for (int c = 0; c < 3; ++c) planes[c * planeValues + p] = clamp01(tile[std::size_t(p) * 4 + c]);

            const std::shared_ptr<FeatureProvider> prediction = model->prediction(features);
            const auto clean = prediction ? prediction->featureValue(QStringLiteral("clean")) : std::nullopt;
            const auto* array = clean ? std::get_if<std::shared_ptr<MultiArray>>(&*clean) : nullptr;
            if (!array || !*array || (*array)->dataType != MultiArray::DataType::float32 ||
                (*array)->count() != std::size_t(outputValues))
                throw Error(Failure::failed);
            // Points into an array owned through clean, which therefore has to stay alive until
            // the accumulation below is done. The values are read as three planes in the input's
            // order.
            const float* out = (*array)->values.data();

            // Feathered accumulation into the band.
            const int i0 = std::max(0, -rowStart), i1 = std::min(tileEdge, H - rowStart);
            const int j0 = std::max(0, -colStart), j1 = std::min(tileEdge, W - colStart);
            imaging::parallelBands(i1 - i0, imaging::bandRows, [&](int b0, int b1) {
                for (int i = i0 + b0; i < i0 + b1; ++i) {
                    const float wy = ramp(i, rowStart, H);
                    // Never negative: bandTop is max(0, rowStart) for this tile row, and i starts
                    // at the first index inside the image.
                    const std::size_t arow = std::size_t(rowStart + i - bandTop) * W;
                    for (int j = j0; j < j1; ++j) {
                        const float w = std::max(smallestWeight, wy * ramp(j, colStart, W));
                        const std::size_t a = arow + std::size_t(colStart + j);
                        const int t = i * tileEdge + j;
                        // With 0 as its first argument, std::max also turns a NaN from the network
                        // into 0, so one bad value can't spoil a blended pixel. Values above 1
                        // pass.
                        accumulator[a * 3 + 0] += std::max(0.0f, out[t]) * w;
                        accumulator[a * 3 + 1] += std::max(0.0f, out[planeValues + t]) * w;
                        accumulator[a * 3 + 2] += std::max(0.0f, out[2 * planeValues + t]) * w;
                        weights[a] += w;
                    }
                }
            });
            ++finished;
            if (progress) progress(double(finished) / double(std::max(1, tileCount)));
        }

        // Rows above the next tile row's reach are final.
        const int nextTop = ty + 1 < tilesY ? std::max(0, tileOrigin(ty + 1, H) - tileMargin) : H;
        // Number of rows that no later tile touches. For H = 1000 the tile rows begin at 0, 416
        // and 520, so 416, 104 and 480 rows are written out in turn.
        const int done = nextTop - bandTop;
        imaging::parallelBands(done, imaging::bandRows, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                float* dst = result.mutableRow(bandTop + r);
                for (int x = 0; x < W; ++x) {
                    const std::size_t a = std::size_t(r) * W + x;
                    // The weights don't always add up to 1, because the last tile is pulled back
                    // and overlaps its neighbour by more than the feather, so the sum has to be
                    // divided out.
                    const float inv = 1.0f / std::max(smallestWeight, weights[a]);
                    dst[4 * x + 0] = accumulator[a * 3 + 0] * inv;
                    dst[4 * x + 1] = accumulator[a * 3 + 1] * inv;
                    dst[4 * x + 2] = accumulator[a * 3 + 2] * inv;
                    dst[4 * x + 3] = 1.0f;
                }
            }
        });
        const std::size_t shift = std::size_t(done) * W;
        // Slides the unfinished rows to the top; source and target can overlap, hence memmove. The
        // freed rows are zeroed because the next tile row adds to them, and bandTop must move by
        // the same count.
        std::memmove(accumulator.data(), accumulator.data() + shift * 3, (accumulator.size() - shift * 3) * sizeof(float));
        std::fill(accumulator.end() - std::ptrdiff_t(shift * 3), accumulator.end(), 0.0f);
        std::memmove(weights.data(), weights.data() + shift, (weights.size() - shift) * sizeof(float));
        std::fill(weights.end() - std::ptrdiff_t(shift), weights.end(), 0.0f);
        bandTop = nextTop;
    }
    return result;
}

Image AIDenoiser::repaintDots(const Image& cleaned, const Image& noisy, double shownGain, double keep) {
    const int W = cleaned.width(), H = cleaned.height();
    if (cleaned.isEmpty() || cleaned.channels() != 4 || noisy.channels() != 4 || noisy.width() < W ||
        noisy.height() < H)
        return cleaned;
    // A 3 x 3 median drops a bright spot that fills fewer than five of its nine pixels, so around
    // is the picture without small dots. It serves both as the reference for the rise and as the
    // paint.
    const Image around = imaging::median3x3(imaging::median3x3(cleaned));
    if (around.isEmpty()) return cleaned;
    const std::size_t n = std::size_t(W) * H;
    std::vector<float> rise(n), removed2(n), aroundLuma(n);
    imaging::parallelBands(H, imaging::bandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                const auto f = factsKernel(cleaned.pixel(x, y), around.pixel(x, y), noisy.pixel(x, y));
                const std::size_t i = std::size_t(y) * W + x;
                rise[i] = f[0];
                removed2[i] = f[1];
                aroundLuma[i] = f[2];
            }
    });
    const std::vector<float> spread = blurPlane(removed2, W, H, 4.0);
    std::vector<float> texture(n);
    // Needs the blurred spread for its cap, so the two blurs can't be merged into one pass.
    for (std::size_t i = 0; i < n; ++i) texture[i] = textureKernel(rise[i], spread[i]);
    texture = blurPlane(texture, W, H, 4.0);

    Image mark(W, H, 1);
    // Running out of room for a work image returns the unrepaired picture, so the caller still has
    // a usable result.
    if (mark.isEmpty()) return cleaned;
    float* m = mark.mutableData();
    const float g = float(shownGain), k = float(keep);
    for (std::size_t i = 0; i < n; ++i)
        m[i] = markKernel(rise[i], aroundLuma[i], spread[i], texture[i], g, k) ? 1.0f : 0.0f;
    // Widens a single marked pixel to 3 x 3, so the fainter rim of a dot, which fails the test
    // itself, is painted over with it.
    const Image grown = imaging::morphologyMaximum(mark, 1);
    if (grown.isEmpty()) return cleaned;

    Image out = Image::uninitialized(Extent{0, 0, W, H});
    if (out.isEmpty()) return cleaned;
    imaging::parallelBands(H, imaging::bandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x)
                paintKernel(cleaned.pixel(x, y), around.pixel(x, y), *grown.pixel(x, y) > 0.5f, out.mutablePixel(x, y));
    });
    return out;
}

} // namespace lumivale
