#pragma once

#include "imageio/LensOpcodes.h"
#include "imageio/RawColor.h"
#include "imageio/RawDetail.h"
#include "imaging/Image.h"
#include "imaging/LargeBuffer.h"

#include <QString>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LibRaw;

namespace lumivale {

class RawFile;

// The settings of one RAW decode, named after the controls a RAW developer offers. Amounts are in the
// decoder's own ranges (see RawDecoder::applied).
struct RawSettings {
    double scaleFactor = 1;                   // fraction of full size, 0.01..1
    double exposure = 0;                      // EV, applied in linear light before the tone curve
    double neutralTemperature = 6500;         // Kelvin: the light the picture is balanced for
    double neutralTint = 0;                   // -150..150, positive magenta
    float luminanceNoiseReductionAmount = 0;  // 0..1
    float colorNoiseReductionAmount = 0;      // 0..1
    bool lensCorrectionEnabled = true;        // only where the file carries lens corrections
    float sharpnessAmount = 0;                // 0..1
    float detailAmount = 1;                   // 0..3
    float contrastAmount = 0.5f;              // 0..1
    float boostAmount = 1;                    // 0..1: 0 leaves linear light, 1 the full base tone curve

    bool operator==(const RawSettings&) const = default;
};

// A camera RAW file opened for decoding, our stand-in for a platform RAW filter. LibRaw reads the sensor
// data; on Bayer sensors we develop it ourselves (RawMosaic): half size, for every scale up to 0.5, from
// whole 2 x 2 tiles of the pattern (no demosaicing needed, done once), full size by our own demosaic
// (imaging::demosaicBayer). Other sensor layouts are developed by LibRaw the same two ways. Both give
// linear camera RGB. Everything else is ours, in float:
// scaling, the lens corrections of a DNG, the detail controls (RawDetail), then per pixel the white
// balance as channel gains from temperature and tint through the camera's colour matrix (RawColor),
// clipping at the sensor's white, the camera-to-sRGB matrix, exposure and the base tone curve. So a new
// white balance or exposure costs one pass over the pixels, never a new demosaic.
//
// Output: working space (linear, sRGB primaries), RGBA, upright (the file's orientation applied), of
// size round(full size x scale). Thread-safe: renders may overlap; the LibRaw instance and the caches
// have their own locks. A full-size decode holds the LibRaw lock until its detail controls are done;
// renders of other sizes wait for it only while the half-size decode has not been made yet.
class RawDecoder {
public:
    // Opens and reads the sensor data. None when LibRaw cannot read the file, its data is cut short or
    // black throughout, or it is not a three-colour sensor we can develop. damaged (when given) tells
    // whether a failure lies in the file (a known camera whose data can't be read) rather than the camera.
    static std::shared_ptr<RawDecoder> open(const QString& path, bool* damaged = nullptr);
    ~RawDecoder();

    const QString& path() const { return path_; }
    // Upright output size at scale 1.
    int width() const { return width_; }
    int height() const { return height_; }
    int orientation() const { return orientation_; }

    double asShotTemperature() const { return asShotTemperature_; }
    double asShotTint() const { return asShotTint_; }
    double iso() const { return iso_; }

    bool isLensCorrectionSupported() const { return lens_.has_value(); }
    bool isLuminanceNoiseReductionSupported() const { return true; }
    bool isColorNoiseReductionSupported() const { return true; }
    bool isSharpnessSupported() const { return true; }
    bool isDetailSupported() const { return true; }
    bool isContrastSupported() const { return true; }

    // The decoder's own defaults for this file: as-shot white balance, noise reduction by ISO, sharpness
    // 0.3, detail 1, contrast 0.5, boost 1, lens corrections on where supported, scale 1, exposure 0.
    RawSettings defaults() const;
    // The settings as the decoder takes them: every value held to its range, non-finite values replaced
    // by the defaults, amounts in single precision.
    RawSettings applied(const RawSettings& settings) const;

    // The upright size of a decode at this scale.
    void outputSize(double scale, int& width, int& height) const;

    // Decodes with these settings. None only when the sensor data cannot be developed.
    std::optional<Image> render(const RawSettings& settings) const;
    // The part of that decode inside `part` (pixels of the upright output, origin at its top left), at
    // its place in the plane: the same values, computed only there. None when the sensor data cannot be
    // developed or part misses the output.
    std::optional<Image> render(const RawSettings& settings, const Extent& part) const;

    // How many whole demosaics this decoder has run (a part worked out alone not counted), for tests and
    // benchmarks.
    int demosaicCount() const { return demosaics_.load(); }

    // The camera's colour description, for tests and tools.
    const RawColor::Mat3& cameraFromXyz() const { return cameraFromXyz_; }
    RawColor::Vec3 gainsFor(double kelvin, double tint) const;

private:
    RawDecoder() = default;

    // The developed sensor values, stored orientation: ours, three floats a pixel already balanced to
    // daylight; or LibRaw's, as a copy of our own (half size) or its own buffer of four values a pixel,
    // lent for as long as this lives (full size: copying it would cost a pass and more memory than the
    // export's whole output). Half size is kept. The decode lock is held while a full-size result lives,
    // so two full-size decodes never hold their memory at once.
    struct Demosaiced {
        int width = 0, height = 0;
        int valuesPerPixel = 3;
        const std::uint16_t* pixels = nullptr;
        imaging::LargeBuffer<std::uint16_t> copy;
        imaging::LargeBuffer<float> balanced;
        LibRaw* lentBy = nullptr;
        std::unique_lock<std::mutex> lock;
        ~Demosaiced();
    };
    struct DetailKey {
        int width, height;
        float luminance, color, sharpness, detail, contrast;
        bool lens;
        bool operator==(const DetailKey&) const = default;
    };
    struct DetailEntry {
        DetailKey key;
        Image image; // upright, camera RGB balanced to daylight
    };

    std::shared_ptr<const Demosaiced> demosaiced(bool half) const;
    // The detail-processed image in stored orientation, empty when it cannot be made.
    Image develop(const RawSettings& s, int width, int height) const;
    std::optional<Image> detailImage(const RawSettings& s, int width, int height) const;
    // The detail-processed image if one is kept.
    std::optional<Image> keptDetailImage(const RawSettings& s, int width, int height) const;
    // `part` of the detail-processed upright image (its extent), worked out alone from the sensor data
    // around it; none where that cannot be done, and then the whole image is the way.
    std::optional<Image> detailPart(const RawSettings& s, int width, int height, const Extent& part) const;
    RawDetail::Amounts amountsOf(const RawSettings& s, int width, int height) const;

    QString path_;
    int width_ = 0, height_ = 0, orientation_ = 1;
    double asShotTemperature_ = 6500, asShotTint_ = 0, iso_ = 100, baselineExposure_ = 0;
    RawColor::Mat3 cameraFromXyz_{};
    RawColor::Mat3 srgbFromCamera_{};
    RawColor::Vec3 daylightGains_{1, 1, 1};
    std::optional<LensOpcodes::Corrections> lens_;
    float defaultLuminance_ = 0, defaultColor_ = 0.25f;

    // The LibRaw instance and the half-size demosaic it produced. A full-size demosaic is not kept: the
    // detail images made from it are, and keeping both would double the memory of a full-size export.
    mutable std::mutex decodeLock_;
    std::unique_ptr<RawFile> file_;
    mutable std::shared_ptr<const Demosaiced> half_;
    mutable std::atomic<int> demosaics_{0};

    // The balanced picture scaled and corrected for the detail controls, made once for the decodes that
    // work from it at one time and gone with the last: the demosaic's size, the size made and whether
    // lens corrections went in.
    struct PreparedKey {
        int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
        bool corrected = false;
        bool operator==(const PreparedKey&) const = default;
    };
    struct Prepared {
        std::once_flag made;
        Image image; // empty when it could not be made
    };
    mutable std::mutex preparedLock_;
    mutable PreparedKey preparedKey_;
    mutable std::weak_ptr<Prepared> prepared_;

    // Scaled, corrected and detail-processed images, most recent first, within a byte budget.
    mutable std::mutex detailLock_;
    mutable std::list<DetailEntry> details_;
};

} // namespace lumivale
