/*
 * Both sliders share one helper that turns a share of the longer side into an unsharp-mask radius
 * and the slider value into its intensity.
 */
#include "render/TextureClarity.h"

#include "imaging/Sharpen.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

namespace {

Image localContrast(const Image& image, double value, double radiusShare, double strength) {
    if (value == 0 || std::isnan(value) || image.isEmpty()) return image;
    const double radius = std::max(image.width(), image.height()) * radiusShare;
    // The clamp bounds infinite values too; texture 50 gives 50 / 100 x 0.8 = 0.4.
    return imaging::unsharpMask(image, radius, std::clamp(value, -1e4, 1e4) / 100 * strength);
}

} // namespace

Image applyTexture(const Image& image, double texture) { return localContrast(image, texture, 0.0025, 0.8); }

Image applyClarity(const Image& image, double clarity) { return localContrast(image, clarity, 0.012, 0.7); }

} // namespace lumivale::Renderer
