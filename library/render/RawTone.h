#pragma once

#include "imaging/Image.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lumivale {

class PhotoSource;
class RawDecoder;

// How a photo's RAW decoder maps linear light to its rendered values (its base tone curve), measured
// once per photo file and process, so that an image that did not come from the decoder (the AI-denoised
// one) can be re-exposed the way the decoder would have done it: undo the curve, multiply, redo the curve.
// Immutable once made; shared by concurrent renders.
class RawTone {
public:
    // The tone response of the source's photo file, or none for bitmaps, unmeasurable files and files
    // whose measurement failed before in this process. Measured at most once per file version (keyed by
    // its denoised-cache entry name); a second caller for the same photo waits for the first, while other
    // photos are measured in parallel and lookups never wait behind a measurement. Any thread.
    static std::shared_ptr<const RawTone> forSource(const PhotoSource& source);

    // The image re-exposed by `exposure` EV through the measured response: each colour channel is taken
    // back to linear light (by magnitude, sign kept), multiplied by 2^exposure, and when brightened a
    // pixel whose brightest channel passes 1 turns towards white (fully at 3), then the curve is applied
    // again; alpha becomes 1. Exposure exactly 0 returns the image itself. None for an empty image.
    std::optional<Image> apply(const Image& image, double exposure) const;

    // Rising linear inputs and the decoder's rendered values for them (strictly rising); at least 12.
    const std::vector<double>& linear() const { return linear_; }
    const std::vector<double>& bent() const { return bent_; }
    // 4096 x 1, entry i for v = 16 (i / 4095)^2: red = bent-to-linear(v), green = linear-to-bent(v).
    const Image& strip() const { return strip_; }

    // The steps, exposed for tests.
    static std::shared_ptr<const RawTone> measure(const PhotoSource& source);
    // One decode of the photo by `decoder` at `scale` and `exposure`, with the tone curve off (boost 0)
    // or at the decoder's default, and no noise reduction or sharpening; RGBA floats, or none when it is
    // smaller than 16 pixels on a side or larger than 3,999,999 pixels.
    static std::optional<std::vector<float>> measureStrip(const RawDecoder& decoder, double scale, double exposure,
                                                          bool boostOff);
    // Median points of logarithmic bins of (linear, bent) samples; none when too few or the range is too
    // narrow (first point not below 0.01, last not above 0.8).
    static std::shared_ptr<const RawTone> fromSamples(const std::vector<std::pair<float, float>>& samples);
    static double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x);
    static Image makeStrip(const std::vector<double>& linear, const std::vector<double>& bent);

private:
    std::vector<double> linear_;
    std::vector<double> bent_;
    Image strip_;
};

} // namespace lumivale
