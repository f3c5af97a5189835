/*
 * Merges a bracket of differently exposed photos into one picture and writes it as a TIFF.
 * mergeHDR() loads the files, gets one brightness level per frame from chooseLevels() and passes
 * both to fuse(). That starts from the darkest frame and lays the others over it from dark to
 * bright, each scaled to the darkest level and weighted by how far its own pixels are from
 * clipping. The order of the levels decides the base, the blending sequence, the frame that gives
 * the result its name and metadata, and the exposure proposed in the recipe.
 */
#include "merge/HDRMerge.h"

#include "imaging/ColorCurves.h"
#include "imaging/ColorFilters.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Parallel.h"
#include "imaging/Statistics.h"
#include "imaging/Warp.h"
#include "merge/MergeAlignment.h"
#include "merge/MergeError.h"
#include "merge/MergeFrames.h"
#include "merge/MergeOutput.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumivale::Merge {

namespace {

constexpr int proxySide = 900;

// Goes by the stored type and not by whether a conversion would succeed, so a number held as a
// string counts as missing.
std::optional<double> numberOf(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// 1 up to 0.62, falling smoothly to 0 at 0.90: bright pixels of a brighter frame give way to darker frames.
const ColorCurves& clippingCurve() {
    static const ColorCurves curve = [] {
        std::vector<float> values(1024);
        for (int j = 0; j < 1024; ++j) {
            const double x = j / 1023.0;
            // A smoothstep between the two limits. At x = 0.76, t is 0.14 / 0.28 = 0.5 and the
            // value 1 - 0.25 · 2 = 0.5, so such a pixel is shared equally between the frame and
            // what lies below it.
            const double t = std::clamp((x - 0.62) / 0.28, 0.0, 1.0);
            values[j] = float(std::clamp(1 - t * t * (3 - 2 * t), 0.0, 1.0));
        }
        return ColorCurves::grey(values);
    }();
    return curve;
}

// The weight of a frame over `area`: its largest colour component, blurred (edges repeated), through the
// clipping curve; 0 where the frame has no pixels.
Image clippingWeight(const Image& frame, const Extent& area) {
    Image maxima = Image::uninitialized(frame.extent(), 1);
    if (maxima.isEmpty()) throw MergeError(MergeError::Case::failed);
    imaging::parallelRows(frame.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* src = frame.row(y);
            float* dst = maxima.mutableRow(y);
            for (int x = 0; x < frame.width(); ++x)
                dst[x] = std::max({src[4 * x], src[4 * x + 1], src[4 * x + 2]});
        }
    });
    // Blurring before the curve lets a highlight lower the weight of its neighbours too, so the
    // change from one frame to the next is gradual and not cut at single pixels.
    maxima = imaging::gaussianBlur(maxima, 1.5);
    Image weight(area, 1);
    if (weight.isEmpty()) throw MergeError(MergeError::Case::failed);
    const ColorCurves& curve = clippingCurve();
    const Extent& m = maxima.extent();
    imaging::parallelRows(area.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int py = area.y + y;
            if (py < m.y || py >= m.y + m.height) continue;
            float* dst = weight.mutableRow(y);
            const float* src = maxima.row(py - m.y);
            const int x0 = std::max(area.x, m.x), x1 = std::min(area.x + area.width, m.x + m.width);
            for (int px = x0; px < x1; ++px) dst[px - area.x] = curve.lookup(src[px - m.x], 0);
        }
    });
    return weight;
}

// result += (frame × gain − result) × weight, over result's extent; the frame and weight read as
// transparent and 0 where they have no pixels.
void blendOver(Image& result, const Image& frame, float gain, const Image& weight) {
    // Own the pixels before the bands write: a shared image is copied on its first write.
    if (!result.mutableData()) return;
    const Extent e = result.extent();
    const Extent& fe = frame.extent();
    const Extent& we = weight.extent();
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int py = e.y + y;
            if (py < we.y || py >= we.y + we.height) continue;
            const bool frameRow = py >= fe.y && py < fe.y + fe.height;
            float* out = result.mutableRow(y);
            const float* w = weight.row(py - we.y);
            const float* f = frameRow ? frame.row(py - fe.y) : nullptr;
            for (int x = 0; x < e.width; ++x) {
                const int px = e.x + x;
                if (px < we.x || px >= we.x + we.width) continue;
                const float m = std::clamp(w[px - we.x], 0.0f, 1.0f);
                // Written as a negated test so that a NaN weight, which passes through the clamp,
                // is skipped as well.
                if (!(m > 0)) continue;
                float src[4] = {0, 0, 0, 0};
                if (f && px >= fe.x && px < fe.x + fe.width) {
                    const float* p = f + std::size_t(px - fe.x) * 4;
                    // The gain scales the colour alone; alpha is coverage and does not depend on
                    // exposure.
                    src[0] = p[0] * gain;
                    src[1] = p[1] * gain;
                    src[2] = p[2] * gain;
                    src[3] = p[3];
                }
                float* o = out + std::size_t(x) * 4;
                for (int c = 0; c < 4; ++c) o[c] += (src[c] - o[c]) * m;
            }
        }
    });
}

std::vector<int> sortedOrder(const std::vector<double>& levels) {
    std::vector<int> order(levels.size());
    std::iota(order.begin(), order.end(), 0);
    // Frames with equal levels keep their input order, so on a tie the earlier one counts as
    // darker.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return levels[a] < levels[b]; });
    return order;
}

} // namespace

// For 1/100 s at f/8 and ISO 100 the level is log2(0.01 / 64), about -12.64. Only differences
// between frames matter to the fusion, so the defaults for aperture and ISO do no harm when the
// whole bracket lacks those tags.
std::optional<double> exposureValue(const QVariantMap& properties) {
    const QVariant exifValue = properties.value(QStringLiteral("{Exif}"));
    if (exifValue.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap exif = exifValue.toMap();
    const auto t = numberOf(exif.value(QStringLiteral("ExposureTime")));
    if (!t || !(*t > 0)) return std::nullopt;
    const double n = numberOf(exif.value(QStringLiteral("FNumber"))).value_or(8.0);
    double iso = 100;
    const QVariantList ratings = exif.value(QStringLiteral("ISOSpeedRatings")).toList();
    if (!ratings.isEmpty())
        if (const auto first = numberOf(ratings.first())) iso = *first;
    // The lower limit on N² keeps an FNumber of 0 from dividing by zero.
    const double level = std::log2(*t * iso / 100.0 / std::max(0.01, n * n));
    // ISO 0 from some cameras gives log2(0): such a level is as good as none.
    if (!std::isfinite(level)) return std::nullopt;
    return level;
}

double meanBrightness(const Image& image) {
    const auto mean = imaging::areaAverage(image, image.extent());
    if (!mean) return std::log2(0.00001);
    const double y = 0.2126 * (*mean)[0] + 0.7152 * (*mean)[1] + 0.0722 * (*mean)[2];
    // The floor, about -16.6 stops, keeps a black or non-finite average from producing an infinite
    // level that would spoil the sorting and the gains.
    return std::log2(std::max(0.00001, std::isfinite(y) ? y : 0.0));
}

// EXIF and measured levels are on different scales, so they are never mixed: one frame without an
// EXIF level sends the whole bracket to measurement.
std::vector<double> chooseLevels(const std::vector<QVariantMap>& properties, const std::vector<Image>& images) {
    std::vector<double> levels;
    bool complete = true;
    std::vector<long long> quarters;
    for (const QVariantMap& p : properties) {
        const auto level = exposureValue(p);
        if (!level) {
            complete = false;
            break;
        }
        levels.push_back(*level);
        // Rounding to quarter stops hides small differences in the tags: -12.64 and -12.70 both
        // become -51 and count as the same exposure.
        quarters.push_back(std::llround(*level * 4));
    }
    // Looks for two neighbours that differ. The list need not be sorted, since values that are not
    // all equal must change somewhere along it.
    if (complete && std::adjacent_find(quarters.begin(), quarters.end(), std::not_equal_to<>()) != quarters.end())
        return levels;
    levels.clear();
    for (const Image& image : images) levels.push_back(meanBrightness(image));
    return levels;
}

// For levels {0, -2, 2} the sorted order is {1, 0, 2} and the result is index 0. With an even
// count it is the brighter of the two middle frames. fuse() picks the same position for its
// offset, and the two must stay in step.
int namedFrameIndex(const std::vector<double>& levels) {
    if (levels.empty()) return 0;
    return sortedOrder(levels)[levels.size() / 2];
}

EditRecipe mergedRecipe(double offset) {
    EditRecipe recipe;
    // An offset of 1.97 gives 39.4, rounded to 39, and so 1.95; an offset of 7 is held at 5.
    recipe.tone.exposure = std::min(5.0, std::max(0.0, std::round(offset * 20) / 20));
    return recipe;
}

FusedImage fuse(std::vector<ExposedFrame> frames, bool align) {
    if (frames.size() < 2) throw MergeError(MergeError::Case::tooFew);
    std::vector<double> levels;
    for (const ExposedFrame& f : frames) levels.push_back(f.level);
    const std::vector<int> order = sortedOrder(levels);

    Image result = imaging::moveToOrigin(std::move(frames[order[0]].image));
    // Dropping each source image once it is taken over keeps the memory in use falling as the
    // fusion proceeds.
    frames[order[0]].image = Image();
    const Extent e = result.extent();
    for (std::size_t i = 1; i < order.size(); ++i) {
        const Image& f = frames[order[i]].image;
        // A difference of one pixel is let through: the crop to the base extent below and the
        // bounds tests in blendOver() deal with the odd row or column.
        if (std::abs(f.width() - e.width) >= 2 || std::abs(f.height() - e.height) >= 2)
            throw MergeError(MergeError::Case::differentSizes);
        if (f.channels() != 4 || result.channels() != 4) throw MergeError(MergeError::Case::failed);
    }
    const double baseLevel = levels[order[0]];

    std::optional<Bitmap> baseProxy;
    const double s = proxyScale(e, proxySide);
    // Taken before anything is blended in, so every frame is registered against the untouched
    // darkest frame and not against a growing mixture.
    if (align) baseProxy = proxy(result, proxySide);

    for (std::size_t i = 1; i < order.size(); ++i) {
        Image frame = imaging::moveToOrigin(std::move(frames[order[i]].image));
        frames[order[i]].image = Image();
        // Measured on the frame as exposed, before any gain, because clipping shows in the
        // original values and would be hidden once they are scaled down.
        Image weight = clippingWeight(frame, e);
        // Zero or negative, as the base is the darkest: a frame two stops brighter gets -2.
        const double ev = float(baseLevel - levels[order[i]]);
        const float gain = imaging::exposureGain(ev);
        Image matched = imaging::crop(frame, e);
        frame = Image();
        if (baseProxy) {
            std::optional<Bitmap> p;
            // The proxy is brought to the base exposure before it becomes 8-bit, so that both
            // pictures show the same tones to the registration.
            if (auto small = proxyImage(matched, proxySide))
                p = renderBitmap(imaging::exposureAdjust(*small, ev), small->extent());
            const auto h = p ? registerFrame(*p, *baseProxy) : std::nullopt;
            // The identity means that no warp did better, so the frame is spared a needless
            // resampling.
            if (h && !(*h == Homography{})) {
                const Homography full = toFullSize(*h, s);
                matched = warp(matched, full, e);
                // The weight must follow the same homography as the pixels, or it would protect
                // highlights at the wrong places.
                weight = warp(weight, full, e);
            }
        }
        // Blending from dark to bright lets the brightest frame that is not clipped have the last
        // word on each pixel.
        blendOver(result, matched, gain, weight);
    }
    return {std::move(result), levels[order[order.size() / 2]] - baseLevel};
}

HDRResult mergeHDR(const QStringList& paths) {
    if (paths.size() < 2) throw MergeError(MergeError::Case::tooFew);
    std::vector<LoadedFrame> loaded = loadOriginals(paths);
    std::vector<QVariantMap> properties;
    std::vector<Image> images;
    for (const LoadedFrame& f : loaded) {
        properties.push_back(f.properties);
        images.push_back(f.image);
    }
    const std::vector<double> levels = chooseLevels(properties, images);
    // These copies must go before the fusion: pixels that are still shared would be duplicated on
    // the first write.
    images.clear();
    std::vector<ExposedFrame> frames;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        frames.push_back({std::move(loaded[i].image), levels[i]});
        loaded[i].image = Image();
    }
    // Indexes the levels, the properties and the paths alike, so all three have to keep the input
    // order.
    const int named = namedFrameIndex(levels);
    FusedImage fused = fuse(std::move(frames), true);
    const QString path = writeTIFF(fused.image, properties[named], outputURL(paths[named], QStringLiteral("HDR")));
    return {path, mergedRecipe(fused.offset)};
}

} // namespace lumivale::Merge
