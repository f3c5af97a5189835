#pragma once

#include "imaging/Image.h"
#include "recipe/Effects.h"

namespace lumivale::Renderer {

// The post-crop vignette: the frame's edges darkened (negative vignette) or lightened through a soft
// ellipse centred on the frame, by up to 2 EV at +-100. Roundness 0 follows the frame's proportions, 100
// is a circle sized by the long side; vignetteHighlights holds the darkening back on bright parts. One
// pass over the pixels; same extent; vignette 0 or a frame under 2 pixels returns the image itself.
// Safe from any thread.
Image applyVignette(const Image& image, const Effects& effects);

// Film grain: the image multiplied by 1 + a monochrome grain pattern of amplitude +-grain x 0.3%, drawn
// from a fixed endless random field, so every render of a photo shows the same grain whatever the thread
// count. Grain size and roughness shape the pattern; its size follows resolutionScale, so a preview shows
// grain of the same apparent size as the export. Same extent; grain 0 returns the image itself.
Image applyGrain(const Image& image, const Effects& effects, double resolutionScale);

} // namespace lumivale::Renderer
