/*
 * Opens one photo and serves its pixels, at full or reduced scale, to several threads. open()
 * settles which of two paths applies: with a RAW decoder held, recipes become decoder settings and
 * text keys for a small decode cache; without one, pixels come from a bitmap decoded whole or
 * straight at reduced size. Both paths look in the cache under cacheLock_, decode with that lock
 * released, then lock again to store. Mask images and the people count are found on demand and
 * kept for the life of the source, failures included.
 */
#include "render/PhotoSource.h"

#include "render/AIMaskDetector.h"
#include "imageio/BitmapDecoder.h"
#include "imageio/EmbeddedPreview.h"
#include "imageio/ImageFormat.h"
#include "imageio/ImageProperties.h"
#include "recipe/EditRecipe.h"
#include "render/RenderContext.h"
#include "render/Thumbnailer.h"
#include "imaging/Warp.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace lumivale {

namespace {

// Also bounds the kept decodes, because noteRawKey drops any decode whose key has left this list.
constexpr int maxRecentRawKeys = 6;
// The long side of a picture opened from a preview or reduced decode.
constexpr int maxFallbackSide = 4096;
// Bitmaps above this many pixels are decoded straight at each reduced size instead of whole.
constexpr double largeBitmapPixels = 64e6;
// On reaching this count the next store empties the whole map; there is no eviction by age.
constexpr int maxScaledBitmaps = 4;
// Reduced-scale RAW decodes kept for their decode keys, within this many bytes.
constexpr std::size_t keptDecodeBudget = std::size_t(256) << 20;

// NaN is tested first because std::clamp would hand it back unchanged, and the conversion to an
// integer size in bitmapImage needs a finite number.
double clampedScale(double scale) {
    if (std::isnan(scale)) return 1.0;
    return std::clamp(scale, 0.01, 1.0);
}

// Seventeen significant digits are enough to tell any two different doubles apart, so different
// settings never collapse into one key through rounding.
QString decimal(double value) {
    return QString::number(value, 'g', 17);
}

// The decoder's detail or contrast amount for a recipe slider: 50 is the decoder's default d, 0 gives
// 0 and 100 gives `top`.
float sliderAmount(double slider, float d, float top) {
    // Maps the slider to -1..1 with 0 at the middle, so the two halves can have different slopes
    // that meet at d.
    const double e = (std::clamp(slider, 0.0, 100.0) - 50.0) / 50.0;
    if (std::isnan(slider)) return std::numeric_limits<float>::quiet_NaN();
    // With d = 1 and top = 3, slider 75 gives e = 0.5 and 1 + 0.5 * 2 = 2, while slider 25 gives e
    // = -0.5 and 0.5 * 1 = 0.5.
    return float(e >= 0 ? d + e * (top - d) : (e + 1) * d);
}

} // namespace

// Tries the sources of pixels from best to last resort and returns at the first that works. Each
// success sets orientedSize_, which bitmapImage relies on to turn a scale into pixels.
std::shared_ptr<PhotoSource> PhotoSource::open(const QString& path) {
    const auto kind = fileKindOf(path);
    if (!kind) return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<PhotoSource> source(new PhotoSource());
    source->url_ = path;
    source->kind_ = *kind;
    source->properties_ = readImageProperties(path);

    if (*kind == FileKind::raw) {
        bool damaged = false;
        // A decoder that opens but reports no width counts as a failure and takes the same
        // fallback as a file that does not open.
        if (auto decoder = RawDecoder::open(path, &damaged); decoder && decoder->width() > 0) {
            const RawSettings defaults = decoder->defaults();
            source->orientedSize_ = {double(decoder->width()), double(decoder->height())};
            source->asShotTemperature_ = decoder->asShotTemperature();
            source->asShotTint_ = decoder->asShotTint();
            source->supportsLensCorrection_ = decoder->isLensCorrectionSupported();
            source->supportsColorNoise_ = decoder->isColorNoiseReductionSupported();
            source->defaultLumaNoise_ = defaults.luminanceNoiseReductionAmount;
            source->defaultColorNoise_ = defaults.colorNoiseReductionAmount;
            // Amounts the decoder does not support are recorded as 0, whatever its defaults say.
            source->defaultSharpness_ = decoder->isSharpnessSupported() ? defaults.sharpnessAmount : 0.0f;
            source->defaultDetail_ = decoder->isDetailSupported() ? defaults.detailAmount : 0.0f;
            source->defaultContrast_ = decoder->isContrastSupported() ? defaults.contrastAmount : 0.0f;
            // The move comes last because every line above still reads through decoder.
            source->rawFilter_ = std::move(decoder);
            return source;
        }
        // Stays set for a bitmap under a RAW name too, which makes bitmapImage reduce such a file
        // from its full decode.
        source->rawUnsupported_ = true;
        source->rawDamaged_ = damaged;
        // A bitmap under a RAW name opens as the bitmap it is. Anything else shows the largest picture
        // the file carries, the one its thumbnails show too (a camera's small thumbnail would do neither
        // the editor nor the grid justice), or whatever still decodes; nothing decodable, no source.
        const ImageFormat format = imageFormatOfFile(path);
        // JPEG, PNG and HEIF fall through to the probe below. TIFF is left out because many RAW
        // formats are themselves TIFF containers, so that format does not prove a plain bitmap.
        if (format != ImageFormat::jpeg && format != ImageFormat::png && format != ImageFormat::heif) {
            auto picture = EmbeddedPreview::largest(path, maxFallbackSide);
            if (!picture) picture = BitmapDecoder::decode(path, maxFallbackSide);
            if (!picture || picture->isEmpty()) return nullptr;
            source->orientedSize_ = {double(picture->width()), double(picture->height())};
            source->fullBitmap_ = std::move(picture);
            // Keeps fullBitmap() from decoding the file again and replacing this picture.
            source->fullTried_ = true;
            return source;
        }
    }

    // A bitmap: the header tells the size, pixels come when needed. Large PNGs and TIFFs are then read
    // straight at reduced sizes too, averaged down a band at a time, never held whole for a preview.
    if (const auto info = BitmapDecoder::probe(path); info && info->uprightWidth() >= 1 && info->uprightHeight() >= 1) {
        source->orientedSize_ = {double(info->uprightWidth()), double(info->uprightHeight())};
        // Multiplied as double so that a huge header size cannot overflow int. A 10000 x 7000 PNG
        // has 70 million pixels and is over the limit; 8000 x 8000 is exactly on it and is not.
        const double pixels = double(info->width) * info->height;
        source->scaledDecoding_ = info->format == ImageFormat::jpeg ||
                                  ((info->format == ImageFormat::png || info->format == ImageFormat::tiff) &&
                                   pixels > largeBitmapPixels);
        return source;
    }
    // Last resort: a reduced decode, which may be a preview the file carries.
    if (auto preview = Thumbnailer::downsampledImage(path, maxFallbackSide, false); preview && !preview->isEmpty()) {
        // The size is that of the reduced picture, so scale 1 means this picture and not the
        // file's original dimensions.
        source->orientedSize_ = {double(preview->width()), double(preview->height())};
        source->fullBitmap_ = std::move(preview);
        source->fullTried_ = true;
        return source;
    }
    return nullptr;
}

// For a bitmap only scale, exposure and white balance are filled in. For RAW, each further amount
// is set only where the decoder supports it, and otherwise keeps the decoder's default.
RawSettings PhotoSource::rawSettings(const EditRecipe& recipe, double scale, double exposureOffset) const {
    RawSettings s = rawFilter_ ? rawFilter_->defaults() : RawSettings{};
    const Detail& detail = recipe.detail;
    // NaN counts as on; a plain comparison with 0 would be false for it. decodeKey repeats this
    // test and must agree with it, since the flag stands for sharpness in the key.
    const bool denoising = detail.denoise > 0 || std::isnan(detail.denoise);
    s.scaleFactor = clampedScale(scale);
    s.exposure = recipe.tone.exposure + exposureOffset;
    s.neutralTemperature = recipe.whiteBalance.kelvin(asShotTemperature_);
    s.neutralTint = recipe.whiteBalance.tintValue(asShotTint_);
    if (!rawFilter_) return s;
    if (rawFilter_->isLuminanceNoiseReductionSupported()) {
        const float base = denoising ? 0.0f : defaultLumaNoise_;
        // The slider covers what is left between base and 1: base 0.25 and noise 40 give 0.25 +
        // 0.4 * 0.75 = 0.55. With denoise on, base is 0 and the result is 0.4.
        s.luminanceNoiseReductionAmount = float(base + detail.noise / 100.0 * (1.0 - base));
    }
    if (rawFilter_->isColorNoiseReductionSupported()) {
        const float base = denoising ? 0.0f : defaultColorNoise_;
        s.colorNoiseReductionAmount = float(base + detail.colorNoise / 100.0 * (1.0 - base));
    }
    if (rawFilter_->isLensCorrectionSupported()) s.lensCorrectionEnabled = detail.lensCorrection;
    if (rawFilter_->isSharpnessSupported()) s.sharpnessAmount = denoising ? 0.0f : defaultSharpness_;
    if (rawFilter_->isDetailSupported()) s.detailAmount = sliderAmount(detail.noiseDetail, defaultDetail_, 3.0f);
    if (rawFilter_->isContrastSupported()) s.contrastAmount = sliderAmount(detail.noiseContrast, defaultContrast_, 1.0f);
    return s;
}

std::optional<double> PhotoSource::exposureOffsetGain(const EditRecipe& recipe, double exposureOffset) const {
    if (!rawFilter_) return std::nullopt;
    // Both settings go through applied() so the gain reflects the exposure the decoder really
    // uses, not the one asked for.
    const RawSettings at = rawFilter_->applied(rawSettings(recipe, 1, 0));
    const RawSettings more = rawFilter_->applied(rawSettings(recipe, 1, exposureOffset));
    if (at.boostAmount != 1.0f || more.boostAmount != 1.0f) return std::nullopt;
    // One EV doubles the light: a full step of 1 gives 2, but if the decoder's range leaves only
    // 0.5 of it, the gain is about 1.41.
    return std::exp2(more.exposure - at.exposure);
}

// Sharpness has no field of its own: it depends only on the denoising flag and a default fixed per
// source. Keys therefore mean something only within one source. A NaN becomes text, so it matches
// itself here as it would not as a number.
QString PhotoSource::decodeKey(const RawSettings& s, const Detail& detail) {
    const bool denoising = detail.denoise > 0 || std::isnan(detail.denoise);
    return QStringList{decimal(s.scaleFactor),
                       decimal(s.exposure),
                       decimal(s.neutralTemperature),
                       decimal(s.neutralTint),
                       decimal(s.luminanceNoiseReductionAmount),
                       decimal(s.colorNoiseReductionAmount),
                       s.lensCorrectionEnabled ? QStringLiteral("true") : QStringLiteral("false"),
                       decimal(detail.noiseDetail),
                       decimal(detail.noiseContrast),
                       denoising ? QStringLiteral("true") : QStringLiteral("false")}
        .join('|');
}

// Called before each recipe-driven RAW decode; it both updates the list and looks up the cache
// under one lock.
std::optional<Image> PhotoSource::noteRawKey(const QString& key, double scale) const {
    std::lock_guard lock(cacheLock_);
    // Must be read before the key is put back at the front, or it would always be true.
    const bool held = recentRawKeys_.contains(key);
    recentRawKeys_.removeAll(key);
    recentRawKeys_.prepend(key);
    while (recentRawKeys_.size() > maxRecentRawKeys) recentRawKeys_.removeLast();
    // Keeps the rule that every kept decode has its key in the recent list.
    keptDecodes_.remove_if([&](const KeptDecode& k) { return !recentRawKeys_.contains(k.key); });
    if (scale < 1 && held) {
        const std::uint64_t generation = RenderContext::ciContext().generation();
        // A decode from another generation of the context is passed over here and removed at the
        // next store.
        for (const KeptDecode& kept : keptDecodes_)
            if (kept.key == key && kept.generation == generation) return kept.image;
    }
    return std::nullopt;
}

std::optional<Image> PhotoSource::image(const EditRecipe& recipe, double scale, double exposureOffset) const {
    scale = clampedScale(scale);
    if (!rawFilter_) return bitmapImage(scale);
    // Keyed on the settings as applied, so requests the decoder reduces to the same values can
    // share one decode.
    const RawSettings applied = rawFilter_->applied(rawSettings(recipe, scale, exposureOffset));
    const QString key = decodeKey(applied, recipe.detail);
    if (auto kept = noteRawKey(key, scale)) return kept;
    // Full-size decodes are not remembered.
    return rawImage(applied, key, scale < 1);
}

std::optional<Image> PhotoSource::image(const EditRecipe& recipe, double scale, double exposureOffset,
                                        const Extent& part) const {
    scale = clampedScale(scale);
    std::optional<Image> whole;
    if (!rawFilter_) {
        whole = bitmapImage(scale);
    } else {
        const RawSettings applied = rawFilter_->applied(rawSettings(recipe, scale, exposureOffset));
        // The key is noted even though a part is never stored, so part requests also push older
        // keys, and their decodes, out.
        whole = noteRawKey(decodeKey(applied, recipe.detail), scale);
        // Not kept: only the part is worked out, and not kept either.
        if (!whole) return rawFilter_->render(applied, part);
    }
    if (!whole) return std::nullopt;
    Image cut = imaging::crop(*whole, part);
    if (cut.isEmpty()) return std::nullopt;
    return cut;
}

// The decode runs without cacheLock_, so two threads asking for the same key at once may both do
// the work.
std::optional<Image> PhotoSource::rawImage(const RawSettings& applied, const QString& key, bool remember) const {
    auto image = rawFilter_->render(applied);
    if (!image || !remember) return image;
    std::lock_guard lock(cacheLock_);
    // Other threads may have pushed this key out of the recent list during the decode; storing it
    // then would break the rule noteRawKey keeps.
    if (!recentRawKeys_.contains(key)) return image;
    const std::uint64_t generation = RenderContext::ciContext().generation();
    // Removing the same key first avoids a duplicate when another thread stored it meanwhile.
    keptDecodes_.remove_if([&](const KeptDecode& k) { return k.key == key || k.generation != generation; });
    keptDecodes_.push_front({key, generation, *image});
    std::size_t bytes = 0;
    // Walks from newest to oldest. Erased sizes stay in the sum, so once the budget is passed
    // everything older goes too: 150, 80, 60 and 10 MiB keep the first two. The newest stays even
    // if it exceeds the budget alone.
    for (auto it = keptDecodes_.begin(); it != keptDecodes_.end();) {
        bytes += it->image.floatCount() * sizeof(float);
        if (it != keptDecodes_.begin() && bytes > keptDecodeBudget) it = keptDecodes_.erase(it);
        else ++it;
    }
    return image;
}

// The lock is held through the decode, so a second caller waits and gets the same result instead
// of decoding again.
std::optional<Image> PhotoSource::fullBitmap() const {
    std::lock_guard lock(fullLock_);
    if (!fullTried_) {
        // Marks the attempt, not the success: a failed decode is not repeated.
        fullTried_ = true;
        fullBitmap_ = BitmapDecoder::decode(url_);
    }
    return fullBitmap_;
}

std::optional<Image> PhotoSource::bitmapImage(double scale) const {
    if (scale >= 1) return fullBitmap();
    const double longSide = std::max(orientedSize_.width, orientedSize_.height);
    // The small subtraction stops floating-point noise from adding a pixel: 100 * 0.07 comes out
    // just above 7 and would round up to 8. Nearby scales share an entry, as 0.25 and 0.24995 of
    // 6000 both give 1500.
    const int n = std::max(1, int(std::ceil(longSide * scale - 1e-9)));
    {
        std::lock_guard lock(cacheLock_);
        if (const auto it = scaledBitmaps_.find(n); it != scaledBitmaps_.end()) return it->second;
    }
    std::optional<Image> result;
    if (!rawUnsupported_ && scaledDecoding_) result = Thumbnailer::downsampledImage(url_, n, true);
    // Also reached when the reduced decode failed, so the full bitmap backs up both cases.
    if (!result) {
        if (const auto full = fullBitmap()) {
            Image scaled = BitmapDecoder::fitWithin(*full, n);
            if (!scaled.isEmpty()) result = std::move(scaled);
        }
    }
    std::lock_guard lock(cacheLock_);
    if (int(scaledBitmaps_.size()) >= maxScaledBitmaps) scaledBitmaps_.clear();
    // A failure is not stored, so the next request for this size tries again.
    if (result) scaledBitmaps_[n] = *result;
    else scaledBitmaps_.erase(n);
    return result;
}

std::optional<Image> PhotoSource::baseImage(double scale, double exposure) const {
    if (!rawFilter_) return image(EditRecipe{}, scale, 0);
    // Goes straight to the decoder, past noteRawKey and rawImage, so each call decodes afresh.
    return rawFilter_->render(baseSettings(scale, exposure));
}

std::optional<Image> PhotoSource::baseImage(double scale, double exposure, const Extent& part) const {
    if (!rawFilter_) return image(EditRecipe{}, scale, 0, part);
    return rawFilter_->render(baseSettings(scale, exposure), part);
}

// Only for RAW sources: rawFilter_ is used without a check, and both baseImage overloads test it
// first.
RawSettings PhotoSource::baseSettings(double scale, double exposure) const {
    RawSettings s = rawFilter_->defaults();
    s.scaleFactor = clampedScale(scale);
    s.exposure = exposure;
    s.neutralTemperature = asShotTemperature_;
    s.neutralTint = asShotTint_;
    s.luminanceNoiseReductionAmount = 0;
    s.colorNoiseReductionAmount = 0;
    s.sharpnessAmount = 0;
    s.detailAmount = defaultDetail_;
    s.contrastAmount = defaultContrast_;
    // Taken from a default recipe, so the base decode follows that default if it changes.
    s.lensCorrectionEnabled = EditRecipe{}.detail.lensCorrection;
    return rawFilter_->applied(s);
}

QStringList PhotoSource::recentRawKeys() const {
    std::lock_guard lock(cacheLock_);
    return recentRawKeys_;
}

// Sizes come out in ascending order, as the map is sorted by long side.
std::vector<int> PhotoSource::scaledBitmapSizes() const {
    std::lock_guard lock(cacheLock_);
    std::vector<int> sizes;
    for (const auto& [n, image] : scaledBitmaps_) sizes.push_back(n);
    return sizes;
}

// The fallback stored after a failed detection is returned like any other mask.
std::optional<Image> PhotoSource::aiMaskImage(AIMaskKind kind) const {
    std::lock_guard lock(maskLock_);
    if (const auto it = aiMasks_.find(kind); it != aiMasks_.end()) return it->second;
    return std::nullopt;
}

std::map<AIMaskKind, Image> PhotoSource::aiMasks() const {
    std::lock_guard lock(maskLock_);
    return aiMasks_;
}

std::vector<AIMaskKind> PhotoSource::missingAIMaskKinds(const EditRecipe& recipe) const {
    std::set<AIMaskKind> needed;
    for (const Mask& top : recipe.masks)
        for (const Mask& mask : top.flattened())
            if (const auto kind = aiKind(mask)) needed.insert(*kind);
    std::vector<AIMaskKind> missing;
    for (AIMaskKind kind : allAIMaskKinds()) {
        if (!needed.count(kind)) continue;
        // Locked per kind, so the answer is a snapshot; another thread may store a kind before the
        // caller acts on it.
        std::lock_guard lock(maskLock_);
        if (!aiMasks_.count(kind)) missing.push_back(kind);
    }
    return missing;
}

// Detection runs outside maskLock_, so readers are not held up. Two threads may find the same
// kind, and the later result replaces the earlier.
void PhotoSource::prepareAIMasks(const EditRecipe& recipe) {
    const auto missing = missingAIMaskKinds(recipe);
    if (missing.empty()) return;
    const auto detector = AIMaskDetector::instance();
    for (AIMaskKind kind : missing) {
        Image mask;
        try {
            mask = detector->makeMask(kind, url_);
        } catch (...) {
            // An exception ends up as an empty image, so it and an empty result take the same
            // fallback below.
            mask = Image();
        }
        if (mask.isEmpty()) mask = AIMaskDetector::fallbackImage();
        std::lock_guard lock(maskLock_);
        aiMasks_[kind] = mask;
    }
}

std::optional<int> PhotoSource::peopleCount() const {
    std::lock_guard lock(peopleLock_);
    // The outer optional says whether counting was tried, the inner one whether it gave a number.
    if (!peopleCount_) {
        std::optional<int> count;
        try {
            count = AIMaskDetector::instance()->peopleCount(url_);
        } catch (...) {
        }
        // Stored after an exception as well, so a failed count is not tried again.
        peopleCount_ = count;
    }
    return *peopleCount_;
}

} // namespace lumivale
