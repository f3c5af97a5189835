#pragma once

#include "imaging/Image.h"

namespace lumivale::Renderer {

// The image reduced with an anti-aliased Lanczos-3 filter so that its longer side is `longEdge` pixels
// (aspect ratio kept), the result snapped to whole pixels and moved to start at (0, 0). Never enlarges:
// a long edge that is not positive, not a number, or at least the image's longer side returns the image
// unchanged, and so does a reduction that cannot be made. Safe from any thread.
Image lanczosScale(const Image& image, double longEdge);

} // namespace lumivale::Renderer
