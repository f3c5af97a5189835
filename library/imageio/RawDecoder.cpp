/*
 * Decodes a camera RAW file in two stages, so that a change of white balance, exposure or boost
 * costs one pass over the pixels. open() reads the sensor data and derives the colour matrices,
 * as-shot white and noise defaults, which stay fixed afterwards. render() clamps the settings,
 * then looks for a detail-processed image balanced to daylight: a kept one, the requested part
 * worked out alone, or the whole made by detailImage() through develop() and demosaiced(). Its
 * last loop turns that image into linear sRGB. LibRaw, the shared prepared picture and the kept
 * detail images each have their own mutex.
 */
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "imageio/RawDecoder.h"

#include "imageio/Exiv2Support.h"
#include "imageio/Orientation.h"
#include "imageio/RawDetail.h"
#include "imageio/RawFile.h"
#include "imageio/RawMosaic.h"
#include "imaging/Resample.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cmath>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale {

namespace {

// Detail-processed images kept per decoder: enough for a preview and a thumbnail size side by side.
constexpr std::size_t detailBudgetBytes = std::size_t(400) << 20;
// Holds even when the images are small. The newest image is exempt from the byte budget, so one
// larger than 400 MiB is still kept, alone. A 6000 x 4000 image takes 384,000,000 bytes at four
// floats a pixel and just fits.
constexpr std::size_t maxDetailEntries = 3;

// Opens the file a second time, through Exiv2, and returns the first matching entry that parses.
// Any exception ends in none, so unreadable metadata costs the lens corrections but never the
// decode.
std::optional<LensOpcodes::Corrections> lensCorrectionsOf(const QString& path) {
    try {
        Exiv2Support::prepare();
        auto image = Exiv2::ImageFactory::open(Exiv2Support::localPath(path));
        if (!image.get()) return std::nullopt;
        image->readMetadata();
        for (const auto& datum : image->exifData()) {
            // The size is checked before the buffer is allocated, which bounds the allocation to 1
            // MiB and keeps the cast to int in range. An entry that is skipped or fails to parse
            // does not end the search.
            if (datum.tag() != 0xc74e || datum.size() < 4 || datum.size() > (1 << 20)) continue;
            QByteArray bytes(int(datum.size()), Qt::Uninitialized);
            datum.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::bigEndian);
            if (auto corrections = LensOpcodes::parse(bytes)) return corrections;
        }
    } catch (...) {
    }
    return std::nullopt;
}

// Sums magnitudes, so that positive and negative coefficients cannot cancel and make a good matrix
// look empty. A singular matrix still passes here; RawColor::inverse deals with that case.
bool isUsable(const RawColor::Mat3& m) {
    double sum = 0;
    for (double v : m) {
        if (!std::isfinite(v)) return false;
        sum += std::fabs(v);
    }
    return sum > 1e-6;
}

// Has to run before std::clamp, which hands NaN straight through because every comparison with it
// is false. Infinities also take the fallback rather than the end of the range.
template <typename T>
T finiteOr(T value, T fallback) {
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// Defined here because the header only forward-declares RawFile, and the unique_ptr needs the
// complete type to delete it.
RawDecoder::~RawDecoder() = default;

std::shared_ptr<RawDecoder> RawDecoder::open(const QString& path, bool* damaged) {
    auto file = std::make_unique<RawFile>();
    if (damaged) *damaged = false;
    if (!file->open(path) || !file->unpack()) {
        // A file that was identified but could not be unpacked counts as damaged; looksDamaged()
        // is asked only when identification itself failed.
        if (damaged) *damaged = file->identified() || RawFile::looksDamaged(path);
        return nullptr;
    }
    const LibRaw& raw = file->libraw();
    // The colour set-up below is built on 3 x 3 matrices. damaged stays false here, since the data
    // was read without trouble.
    if (raw.imgdata.idata.colors != 3) return nullptr;

    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<RawDecoder> d(new RawDecoder());
    d->path_ = path;
    d->orientation_ = file->orientation();
    // The file's sizes are in stored orientation, width_ and height_ upright: 6000 x 4000 stored
    // with a quarter turn becomes 4000 x 6000.
    const bool swap = Orientation::swapsAxes(d->orientation_);
    d->width_ = swap ? file->height() : file->width();
    d->height_ = swap ? file->width() : file->height();
    // A missing speed reads as ISO 100, which gives the lowest noise reduction defaults below.
    d->iso_ = raw.imgdata.other.iso_speed > 0 ? raw.imgdata.other.iso_speed : 100.0;

    const auto& colour = raw.imgdata.color;
    // LibRaw's camera-to-sRGB matrix works on camera values balanced by its daylight multipliers; the
    // camera's XYZ response follows from the two, for DNGs and built-in camera tables alike.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) d->srgbFromCamera_[r * 3 + c] = colour.rgb_cam[r][c];
    // This matrix is inverted below and multiplies every rendered pixel, so NaN or all zeros must
    // not get through.
    if (!isUsable(d->srgbFromCamera_)) d->srgbFromCamera_ = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    RawColor::Vec3 daylight{1, 1, 1};
    if (colour.pre_mul[0] > 0 && colour.pre_mul[1] > 0 && colour.pre_mul[2] > 0)
        daylight = {colour.pre_mul[0], colour.pre_mul[1], colour.pre_mul[2]};
    // Undoes the daylight multipliers: with 2, 1 and 1.5 the diagonal is 0.5, 1 and 0.667, taking
    // balanced camera values back to the sensor's own.
    const RawColor::Mat3 unbalance{1 / daylight[0], 0, 0, 0, 1 / daylight[1], 0, 0, 0, 1 / daylight[2]};
    // Read from right to left: XYZ to linear sRGB, to balanced camera values, to unbalanced camera
    // values.
    d->cameraFromXyz_ = RawColor::multiply(
        unbalance, RawColor::multiply(RawColor::inverse(d->srgbFromCamera_), RawColor::inverse(RawColor::xyzFromSrgb())));
    // Needs cameraFromXyz_ to be set. These gains are the common reference of the pipeline: they
    // are multiplied into the demosaiced values, and render() divides them out again, so they must
    // not change once an image has been made.
    d->daylightGains_ = RawColor::gainsOf(RawColor::neutralOf(d->cameraFromXyz_, {0.3127, 0.3290}));

    // The file's multipliers are gains, and the neutral is their reciprocal: 2, 1, 1.6 gives 0.5,
    // 1, 0.625. Unless all three are positive, the daylight neutral stands in.
    RawColor::Vec3 asShot = RawColor::neutralOf(d->cameraFromXyz_, {0.3127, 0.3290});
    if (colour.cam_mul[0] > 0 && colour.cam_mul[1] > 0 && colour.cam_mul[2] > 0)
        asShot = {1.0 / colour.cam_mul[0], 1.0 / colour.cam_mul[1], 1.0 / colour.cam_mul[2]};
    RawColor::temperatureOf(RawColor::chromaticityOfNeutral(d->cameraFromXyz_, asShot), d->asShotTemperature_,
                            d->asShotTint_);

    if (raw.imgdata.idata.dng_version != 0) {
        const float baseline = colour.dng_levels.baseline_exposure;
        // Only a finite offset of at most 4 EV either way is accepted; otherwise it stays 0.
        // render() adds it to the requested exposure, so callers never see it in the settings.
        if (std::isfinite(baseline) && std::fabs(baseline) <= 4) d->baselineExposure_ = baseline;
        d->lens_ = lensCorrectionsOf(path);
    }
    // Noise grows with the sensitivity; so does the default smoothing.
    const double stops = std::log2(std::max(100.0, d->iso_) / 100.0);
    // Starts above ISO 400, two stops over 100: ISO 1600 is four stops and gives 0.12 x 2 = 0.24,
    // and the cap of 0.6 is reached at ISO 12800.
    d->defaultLuminance_ = float(std::clamp(0.12 * (stops - 2), 0.0, 0.6));
    // Never falls below 0.25: ISO 100 gives 0.25, ISO 1600 gives 0.65, and the cap of 0.8 comes at
    // 5.5 stops.
    d->defaultColor_ = float(std::clamp(0.25 + 0.1 * stops, 0.25, 0.8));
    // Moving the pointer leaves the RawFile where it is, so the references into it taken above
    // stay valid.
    d->file_ = std::move(file);
    return d;
}

RawSettings RawDecoder::defaults() const {
    RawSettings s;
    s.neutralTemperature = asShotTemperature_;
    s.neutralTint = asShotTint_;
    s.luminanceNoiseReductionAmount = defaultLuminance_;
    s.colorNoiseReductionAmount = defaultColor_;
    s.lensCorrectionEnabled = isLensCorrectionSupported();
    s.sharpnessAmount = 0.3f;
    s.detailAmount = 1.0f;
    s.contrastAmount = 0.5f;
    s.boostAmount = 1.0f;
    return s;
}

// Non-finite noise reduction and sharpness amounts become 0, which is off, while temperature,
// tint, detail and contrast fall back to this file's defaults. The private methods do no clamping
// of their own and expect settings that have been through here.
RawSettings RawDecoder::applied(const RawSettings& in) const {
    const RawSettings d = defaults();
    RawSettings s;
    // Only NaN means full size; infinities are clamped to the nearer end. outputSize() follows the
    // same rule, so both agree on the size.
    s.scaleFactor = std::isnan(in.scaleFactor) ? 1.0 : std::clamp(in.scaleFactor, 0.01, 1.0);
    s.exposure = std::clamp(finiteOr(in.exposure, 0.0), -16.0, 16.0);
    s.neutralTemperature = std::clamp(finiteOr(in.neutralTemperature, d.neutralTemperature), 1500.0, 50000.0);
    s.neutralTint = std::clamp(finiteOr(in.neutralTint, d.neutralTint), -150.0, 150.0);
    s.luminanceNoiseReductionAmount = std::clamp(finiteOr(in.luminanceNoiseReductionAmount, 0.0f), 0.0f, 1.0f);
    s.colorNoiseReductionAmount = std::clamp(finiteOr(in.colorNoiseReductionAmount, 0.0f), 0.0f, 1.0f);
    // Forced to false when the file has no corrections, so that requests differing only in this
    // flag share one kept image.
    s.lensCorrectionEnabled = in.lensCorrectionEnabled && isLensCorrectionSupported();
    s.sharpnessAmount = std::clamp(finiteOr(in.sharpnessAmount, 0.0f), 0.0f, 1.0f);
    s.detailAmount = std::clamp(finiteOr(in.detailAmount, d.detailAmount), 0.0f, 3.0f);
    s.contrastAmount = std::clamp(finiteOr(in.contrastAmount, d.contrastAmount), 0.0f, 1.0f);
    s.boostAmount = std::clamp(finiteOr(in.boostAmount, 1.0f), 0.0f, 1.0f);
    return s;
}

void RawDecoder::outputSize(double scale, int& width, int& height) const {
    scale = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.01, 1.0);
    width = std::max(1, int(std::lround(width_ * scale)));
    height = std::max(1, int(std::lround(height_ * scale)));
}

RawColor::Vec3 RawDecoder::gainsFor(double kelvin, double tint) const {
    return RawColor::gainsOf(RawColor::neutralOf(cameraFromXyz_, RawColor::whiteOf(kelvin, tint)));
}

// The body runs before the members are destroyed, so LibRaw's buffer is freed while `lock` still
// holds the decode mutex.
RawDecoder::Demosaiced::~Demosaiced() {
    if (lentBy) lentBy->free_image();
}

// Returns null on failure. A half-size result carries no lock and may be shared freely; a
// full-size one owns the decode lock, so a thread still holding it must not call this again: the
// mutex is not recursive and would deadlock.
std::shared_ptr<const RawDecoder::Demosaiced> RawDecoder::demosaiced(bool half) const {
    std::unique_lock lock(decodeLock_);
    if (half && half_) return half_;
    LibRaw& raw = file_->libraw();
    if (const auto mosaic = RawMosaic::of(raw, daylightGains_)) {
        ++demosaics_;
        auto out = std::make_shared<Demosaiced>();
        try {
            out->balanced = half ? mosaic->halfSize() : mosaic->demosaic();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        out->width = half ? mosaic->halfWidth() : mosaic->width;
        out->height = half ? mosaic->halfHeight() : mosaic->height;
        if (half) half_ = out;
        else out->lock = std::move(lock);
        return out;
    }
    // Asks LibRaw for linear, unbalanced 16-bit camera values; develop() multiplies in the
    // daylight gains later. All of it is set on each run because both sizes go through the same
    // LibRaw instance.
    auto& p = raw.imgdata.params;
    p.half_size = half ? 1 : 0;
    p.use_camera_wb = 0;
    p.use_auto_wb = 0;
    for (float& m : p.user_mul) m = 1.0f;
    p.no_auto_bright = 1;
    p.gamm[0] = 1.0;
    p.gamm[1] = 1.0;
    p.output_bps = 16;
    p.output_color = 0;
    p.highlight = 0;
    p.adjust_maximum_thr = 0.0f; // the white level stays the sensor's, whatever the picture holds
    // No turning here: the sizes are expected in stored orientation, and detailImage() turns the
    // finished image.
    p.user_flip = 0;
    p.four_color_rgb = 0;
    ++demosaics_;
    auto out = std::make_shared<Demosaiced>();
    out->lentBy = &raw; // from here on LibRaw's buffer is released with `out`, whatever happens
    // On this and the next early return `out` is destroyed before the local lock, so the buffer is
    // released under the mutex.
    if (raw.dcraw_process() != LIBRAW_SUCCESS || !raw.imgdata.image) return nullptr;
    out->width = raw.imgdata.sizes.iwidth;
    out->height = raw.imgdata.sizes.iheight;
    if (out->width <= 0 || out->height <= 0) return nullptr;
    const auto* image = raw.imgdata.image;
    if (!half) {
        out->valuesPerPixel = 4;
        out->pixels = image[0];
        out->lock = std::move(lock);
        return out;
    }
    const std::size_t width = out->width;
    try {
        // `width` is a size_t, so the product is worked out in that type and cannot overflow an
        // int.
        out->copy = imaging::allocateLargeBuffer<std::uint16_t>(width * out->height * 3);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::uint16_t* rgb = out->copy.get();
    // Isolated: while waiting, this thread must not pick up another render that would need the lock.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(0, out->height, [&](int y) {
            for (std::size_t i = y * width; i < (y + 1) * width; ++i)
                for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = image[i][c];
        });
    });
    out->pixels = rgb;
    // Freed now, while the lock is held, and lentBy is cleared so that the destructor does not
    // free it again: the kept copy outlives this lock, and by then the buffer could belong to
    // another decode.
    raw.free_image();
    out->lentBy = nullptr;
    half_ = out;
    return out;
}

// Takes the upright size but works in stored orientation. `source` lives until the return, and at
// full size that is what keeps the decode lock held through the detail controls.
Image RawDecoder::develop(const RawSettings& s, int width, int height) const {
    const bool half = s.scaleFactor <= 0.5;
    const auto source = demosaiced(half);
    if (!source) return {};

    // Camera RGB, sensor white = 1 per channel, balanced to daylight so neutral greys have equal channels.
    const float norm[3] = {float(daylightGains_[0] / 65535.0), float(daylightGains_[1] / 65535.0),
                           float(daylightGains_[2] / 65535.0)};
    const int stride = source->valuesPerPixel;
    // Writes one source row as RGBA floats. 16-bit samples are scaled to 0..1 and multiplied by
    // the daylight gain, without clipping: a full-scale sample with a gain of 2 gives 2.0.
    // render() clips once the final gains are known.
    const auto balancedRow = [&](int y, float* out) {
        if (source->balanced) {
            const float* in = source->balanced.get() + std::size_t(y) * source->width * 3;
            for (int x = 0; x < source->width; ++x) {
                for (int c = 0; c < 3; ++c) out[x * 4 + c] = in[x * 3 + c];
                out[x * 4 + 3] = 1.0f;
            }
            return;
        }
        const std::uint16_t* in = source->pixels + std::size_t(y) * source->width * stride;
        for (int x = 0; x < source->width; ++x) {
            for (int c = 0; c < 3; ++c) out[x * 4 + c] = in[x * stride + c] * norm[c];
            out[x * 4 + 3] = 1.0f;
        }
    };
    const bool swap = Orientation::swapsAxes(orientation_);
    const int storedWidth = swap ? height : width, storedHeight = swap ? width : height;
    const bool resized = storedWidth != source->width || storedHeight != source->height;
    const bool corrected = s.lensCorrectionEnabled && lens_;

    // At the demosaiced size and without lens corrections the detail controls read the sensor values
    // directly; otherwise from a balanced image scaled and corrected first. Decodes of one size with other
    // detail settings side by side (the AI-denoised stage reads two) share it: the later one takes the
    // picture the first is preparing or still works from.
    std::shared_ptr<Prepared> prepared;
    if (resized || corrected) {
        const PreparedKey key{source->width, source->height, storedWidth, storedHeight, corrected};
        {
            const std::lock_guard lock(preparedLock_);
            // The slot remembers one picture through a weak pointer. A request with another key
            // replaces it, while decodes already using the old picture keep it alive through their
            // own pointers.
            if (preparedKey_ == key) prepared = prepared_.lock();
            if (!prepared) {
                prepared = std::make_shared<Prepared>();
                preparedKey_ = key;
                prepared_ = prepared;
            }
        }
        // Runs outside preparedLock_, so only decodes wanting this same picture wait for it. A
        // failure leaves the image empty for all who share it; a later decode tries again once the
        // last of them has let go.
        std::call_once(prepared->made, [&] {
            Image made = Image::uninitialized({0, 0, source->width, source->height}, 4);
            if (made.isEmpty()) return;
            tbb::parallel_for(0, source->height, [&](int y) { balancedRow(y, made.mutableRow(y)); });
            if (resized) made = imaging::lanczosResize(made, storedWidth, storedHeight);
            if (made.isEmpty()) return;
            if (corrected) made = LensOpcodes::apply(made, *lens_);
            // Anything of another size is dropped, because the reader below hands out rows of
            // exactly the stored size.
            if (made.width() == storedWidth && made.height() == storedHeight) prepared->image = std::move(made);
        });
        if (prepared->image.isEmpty()) return {};
    }
    const RawDetail::RowReader read = [&](int y, float* scratch) -> const float* {
        if (prepared) return prepared->image.row(y);
        balancedRow(y, scratch);
        return scratch;
    };

    return RawDetail::develop(storedWidth, storedHeight, read, amountsOf(s, width, height));
}

RawDetail::Amounts RawDecoder::amountsOf(const RawSettings& s, int width, int height) const {
    RawDetail::Amounts amounts;
    amounts.luminanceNoise = s.luminanceNoiseReductionAmount;
    amounts.colorNoise = s.colorNoiseReductionAmount;
    amounts.sharpness = s.sharpnessAmount;
    amounts.detail = s.detailAmount;
    amounts.contrast = s.contrastAmount;
    // Compares long sides, which a quarter turn does not alter: 3000 x 2000 from 6000 x 4000 gives
    // 0.5.
    amounts.scale = double(std::max(width, height)) / std::max(width_, height_);
    return amounts;
}

// The key leaves out temperature, tint, exposure and boost, because render() applies those
// afterwards; a field that alters the detail image must be added both here and in detailImage(). A
// hit moves to the front, so the least recently used image is dropped first.
std::optional<Image> RawDecoder::keptDetailImage(const RawSettings& s, int width, int height) const {
    const DetailKey key{width, height, s.luminanceNoiseReductionAmount, s.colorNoiseReductionAmount,
                        s.sharpnessAmount, s.detailAmount, s.contrastAmount, s.lensCorrectionEnabled};
    std::lock_guard lock(detailLock_);
    for (auto it = details_.begin(); it != details_.end(); ++it)
        if (it->key == key) {
            details_.splice(details_.begin(), details_, it);
            return details_.front().image;
        }
    return std::nullopt;
}

std::optional<Image> RawDecoder::detailPart(const RawSettings& s, int width, int height, const Extent& part) const {
    // Only where the picture is the sensor's own, as it lies: our demosaic at full size, no lens
    // corrections and no turn. Elsewhere the whole image is made (and kept).
    if (Orientation::normalized(orientation_) != 1 || (s.lensCorrectionEnabled && lens_)) return std::nullopt;
    const RawDetail::Amounts amounts = amountsOf(s, width, height);
    // Covers the sensor area the detail controls need to produce `part`, so the buffer below is
    // laid out by `input`, not by `part`.
    const Extent input = RawDetail::inputOf(width, height, amounts, part);
    imaging::LargeBuffer<float> rgb;
    {
        // Held only for the demosaic; unlike in a whole full-size decode, the detail controls run
        // after it is released.
        std::unique_lock lock(decodeLock_);
        const auto mosaic = RawMosaic::of(file_->libraw(), daylightGains_);
        // Scaled decodes and sensors without a mosaic of ours end here, and render() goes on to
        // the whole image.
        if (!mosaic || mosaic->width != width || mosaic->height != height) return std::nullopt;
        try {
            // Isolated: while waiting, this thread must not pick up another render that needs the lock.
            tbb::this_task_arena::isolate([&] { rgb = mosaic->demosaic(input); });
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    const RawDetail::RowReader read = [&](int y, float* scratch) -> const float* {
        // Rows are asked for by their place in the full picture but stored from input.y on: with
        // input.y at 100, row 130 is the buffer's row 30. The first column written is input.x.
        const float* in = rgb.get() + std::size_t(y - input.y) * input.width * 3;
        for (int x = 0; x < input.width; ++x) {
            for (int c = 0; c < 3; ++c) scratch[x * 4 + c] = in[x * 3 + c];
            scratch[x * 4 + 3] = 1.0f;
        }
        return scratch;
    };
    Image developed = RawDetail::developPart(width, height, read, amounts, part);
    if (developed.isEmpty()) return std::nullopt;
    return developed;
}

std::optional<Image> RawDecoder::detailImage(const RawSettings& s, int width, int height) const {
    // Looked up again because another render may have finished this image since the caller
    // checked.
    if (auto kept = keptDetailImage(s, width, height)) return kept;
    const DetailKey key{width, height, s.luminanceNoiseReductionAmount, s.colorNoiseReductionAmount,
                        s.sharpnessAmount, s.detailAmount, s.contrastAmount, s.lensCorrectionEnabled};

    Image developed;
    // Isolated: a full-size decode holds the decode lock while it is developed, and a thread waiting in
    // there must not pick up another render that needs that lock.
    tbb::this_task_arena::isolate([&] { developed = develop(s, width, height); });
    if (developed.isEmpty()) return std::nullopt;
    // Turned before it is kept, so that render() can address the image in output coordinates.
    Image upright = Orientation::apply(developed, orientation_);

    std::lock_guard lock(detailLock_);
    details_.push_front({key, upright});
    std::size_t bytes = 0, kept = 0;
    // Walks from newest to oldest with a running total that also counts dropped images, so
    // everything after the first one over budget goes too: of 300, 150 and 50 MiB only the 300
    // stays, as the total reaches 450 and then 500.
    for (auto it = details_.begin(); it != details_.end();) {
        bytes += it->image.floatCount() * sizeof(float);
        if (++kept > maxDetailEntries || (kept > 1 && bytes > detailBudgetBytes)) it = details_.erase(it);
        else ++it;
    }
    return upright;
}

std::optional<Image> RawDecoder::render(const RawSettings& requested) const {
    int width = 0, height = 0;
    outputSize(applied(requested).scaleFactor, width, height);
    return render(requested, Extent{0, 0, width, height});
}

std::optional<Image> RawDecoder::render(const RawSettings& requested, const Extent& part) const {
    const RawSettings s = applied(requested);
    int width = 0, height = 0;
    outputSize(s.scaleFactor, width, height);
    const int x0 = std::max(part.x, 0), y0 = std::max(part.y, 0);
    // Added in 64 bits, since x plus width of an arbitrary part can overflow an int. A part at x =
    // -10 with width 50 is cut to columns 0 to 39.
    const int x1 = int(std::min<long long>(width, (long long)part.x + part.width));
    const int y1 = int(std::min<long long>(height, (long long)part.y + part.height));
    if (part.isEmpty() || x1 <= x0 || y1 <= y0) return std::nullopt;
    // A part of a decode not made whole yet is worked out alone (a zoomed view's first frame); a whole
    // one is made once and kept for the next.
    const Extent inside{x0, y0, x1 - x0, y1 - y0};
    std::optional<Image> balanced = keptDetailImage(s, width, height);
    // Tried only for a true part, and its result is not kept; where it yields nothing, the whole
    // image is made instead.
    if (!balanced && inside != Extent{0, 0, width, height}) balanced = detailPart(s, width, height, inside);
    if (!balanced) balanced = detailImage(s, width, height);
    if (!balanced) return std::nullopt;
    // An image worked out for a part starts at that part's corner, so its origin is subtracted
    // when its pixels are addressed below.
    const int bx = balanced->extent().x, by = balanced->extent().y;

    // Gains from daylight balance to the asked-for white; the least-amplified channel's white is 1.
    const RawColor::Vec3 target = gainsFor(s.neutralTemperature, s.neutralTint);
    float gain[3];
    // The image already carries the daylight gains, so only the ratio is applied: a target of 1.5
    // over a daylight gain of 2 multiplies by 0.75.
    for (int c = 0; c < 3; ++c) gain[c] = float(target[c] / daylightGains_[c]);
    float m[9];
    for (int i = 0; i < 9; ++i) m[i] = float(srgbFromCamera_[i]);
    const float exposure = float(std::exp2(s.exposure + baselineExposure_));
    const float boost = s.boostAmount;

    Image out = Image::uninitialized({x0, y0, x1 - x0, y1 - y0}, 4);
    if (out.isEmpty()) return std::nullopt;
    const int columns = out.width();
    tbb::parallel_for(0, out.height(), [&](int y) {
        const float* __restrict in = balanced->pixel(x0 - bx, y0 + y - by);
        float* __restrict o = out.mutableRow(y);
        for (int x = 0; x < columns; ++x) {
            // Clipped before the matrix mixes the channels. A saturated sample holds its daylight
            // gain and becomes its target gain, which is at least 1, so a fully blown area gives 1
            // in all three channels instead of the tint of the gains.
            const float w0 = std::min(in[x * 4] * gain[0], 1.0f), w1 = std::min(in[x * 4 + 1] * gain[1], 1.0f),
                        w2 = std::min(in[x * 4 + 2] * gain[2], 1.0f);
            // The matrix can give negative values for colours outside sRGB; they are kept, and the
            // curve mirrors them. With boost 1, 0.25 at one stop more exposure becomes 0.5 and
            // then 1 / 1.5 = 0.667.
            o[x * 4] = RawColor::boostCurve((m[0] * w0 + m[1] * w1 + m[2] * w2) * exposure, boost);
            o[x * 4 + 1] = RawColor::boostCurve((m[3] * w0 + m[4] * w1 + m[5] * w2) * exposure, boost);
            o[x * 4 + 2] = RawColor::boostCurve((m[6] * w0 + m[7] * w1 + m[8] * w2) * exposure, boost);
            o[x * 4 + 3] = 1.0f;
        }
    });
    return out;
}

} // namespace lumivale
