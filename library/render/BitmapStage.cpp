/*
 * Supplies the corrections a bitmap needs in place of the RAW decoder's. Noise reduction works on
 * the whole image at once because it compares each pixel with its surroundings; white balance and
 * exposure come back as per-pixel steps for the caller to queue, or null when neutral.
 */
#include "render/BitmapStage.h"

#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Luminance.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

namespace {

class MatrixStep : public PixelStep {
public:
    explicit MatrixStep(const Matrix3& matrix) : matrix_(matrix) {}
    void run(const PixelRow& px) const override { rows::matrix(matrix_, px.r, px.g, px.b, px.count); }

private:
    Matrix3 matrix_;
};

class GainStep : public PixelStep {
public:
    explicit GainStep(float gain) : gain_(gain) {}
    void run(const PixelRow& px) const override { rows::gain(gain_, px.r, px.g, px.b, px.count); }

private:
    float gain_;
};

float smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

} // namespace

Image reduceBitmapNoise(const Image& image, double noise, double noiseDetail) {
    if (!(noise > 0) || image.isEmpty() || image.channels() != 4) return image;
    // Noise 50 gives a level of 0.03; the cap keeps huge values finite.
    const float level = float(std::min(noise, 1e4) / 100 * 0.06);
    const float sharpness = !(noiseDetail > 0) ? 0.0f : float(std::min(noiseDetail, 100.0) / 100 * 0.8);
    const Image luma = imaging::luminancePlane(image);
    if (luma.isEmpty()) return image;
    const Image smooth = imaging::gaussianBlur(luma, 1.0);
    Image out = imaging::addToColourChannels(image, [&](int y) {
        return [l = luma.row(y), b = smooth.row(y), level, sharpness](int x) {
            const float detail = l[x] - b[x];
            // Below the level the variation is noise and is smoothed away; from twice the level on it is
            // structure and is sharpened; in between the two blend.
            const float smoothing = 1 - smoothstep(level, 2 * level, std::fabs(detail));
            // The amount is added equally to the colour channels, which keeps their differences.
            // At level 0.03, a detail of 0.01 is removed completely, while 0.06 with sharpness 0.4
            // gains 0.024.
            return -detail * smoothing + sharpness * detail * (1 - smoothing);
        };
    });
    return out.isEmpty() ? image : out;
}

std::shared_ptr<const PixelStep> whiteBalanceStep(const WhiteBalance& whiteBalance) {
    if (whiteBalance.temperature == 0 && whiteBalance.tint == 0) return nullptr;
    // NaN is not equal to 0, so it gets past the test above and is treated as neutral here. The
    // limits keep the power of two below finite.
    const double temperature = std::isnan(whiteBalance.temperature) ? 0.0 : std::clamp(whiteBalance.temperature, -1e4, 1e4);
    const double tint = std::isnan(whiteBalance.tint) ? 0.0 : std::clamp(whiteBalance.tint, -1e4, 1e4);
    const Neutral neutral{6500, 0};
    // The signs are reversed: temperature 100 aims at 3250 K and -100 at 13000 K.
    const Neutral target{6500 * std::exp2(-temperature / 100), -tint};
    return std::make_shared<MatrixStep>(imaging::temperatureAndTintMatrix(neutral, target));
}

std::shared_ptr<const PixelStep> exposureStep(double ev) {
    if (ev == 0) return nullptr;
    return std::make_shared<GainStep>(imaging::exposureGain(ev));
}

double exposureNoiseGain(double exposure) {
    if (std::isnan(exposure)) return 1.0;
    // Darkening never lowers the estimate below 1, and the cap at 4 EV limits it to 16.
    return std::exp2(std::min(4.0, std::max(0.0, exposure)));
}

} // namespace lumivale::Renderer
