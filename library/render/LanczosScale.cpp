#include "render/LanczosScale.h"

#include "imaging/Resample.h"
#include "imaging/Warp.h"

#include <algorithm>

namespace lumivale::Renderer {

Image lanczosScale(const Image& image, double longEdge) {
    if (image.isEmpty()) return image;
    const double longSide = std::max(image.width(), image.height());
    if (!(longEdge > 0) || longEdge >= longSide) return image;
    // Scaled from the origin, so an image lying elsewhere in the plane loses no edge pixel to snapping.
    Image scaled = imaging::lanczosScale(imaging::moveToOrigin(image), longEdge / longSide, 1.0);
    if (scaled.isEmpty()) return image;
    return imaging::moveToOrigin(std::move(scaled));
}

} // namespace lumivale::Renderer
