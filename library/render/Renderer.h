#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"
#include "render/GeometryMode.h"
#include "render/PreviewCache.h"

#include <QString>
#include <optional>

namespace lumivale {

class PhotoSource;

// The source decoded for `recipe` with `exposureOffset` EV more, at `scale`: what the highlight and shadow
// recovery asks for its alternate exposures. None when the decode gives nothing. Any thread.
std::optional<Image> imageAtExposure(const PhotoSource& source, const EditRecipe& recipe, double exposureOffset,
                                     double scale);

namespace Renderer {

// The one render entry: the source decoded for the recipe at `scale` (a fraction of full size, held to
// 0.01..1 by the decode), the cached AI-denoised image swapped in when asked for and present, the
// adjustment chain, then per `mode` the geometry and the post-crop vignette and grain. selectedMaskID
// names the mask whose overlay is drawn. None only when the decode gives nothing. The recipe is read,
// never changed. Same bytes on every call and for any thread count. Any thread; several at once.
std::optional<Image> render(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                            const std::optional<QString>& selectedMaskID, double scale);

// The same render, restarting from the preview cache's copy of the costly first steps when they read
// the same values as last time (and filling it when they do not). Gives the same bytes as the call above.
std::optional<Image> render(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                            const std::optional<QString>& selectedMaskID, double scale, PreviewCache& cache);

// The same render limited to `region` of its result (pixels at `scale`, origin at the result's top left).
// The costly first steps and the spatial stages that take values from the whole photo (highlights and
// shadows, healing, dehaze, the look) come from the preview cache's whole-photo copies; the later stages
// run on the region and an apron around it, so its pixels match the same rectangle of a whole render.
// Highlights and shadows of a RAW as the only such stage are worked out for that part alone, their local
// luminance measured over the whole photo, and kept in the cache for the next frame of the same part.
// A crop is cut from the adjusted image, so a cropped photo is served the same way. Renders whose later
// stages depend on the whole frame (geometry beyond a crop, post-crop effects in the final mode, masks,
// texture, clarity) run whole and are cut. The result is the part of region inside the photo,
// moved to the origin; none when the decode gives nothing or nothing of region lies on the photo.
std::optional<Image> renderRegion(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                  const std::optional<QString>& selectedMaskID, double scale, PreviewCache& cache,
                                  const Extent& region);

// The photo's cached AI-denoised image in place of `base` (same extent), with the decode's values above
// white added back (RAW), lightly sharpened, and part of the photo's own grain returned for strengths
// below 100 (1 - strength / 100 of it; none from 99.5 up). Gamma-encoded with the sRGB curve, alpha 1.
// None when no denoised image is cached for the photo or base is empty. Never runs the denoiser. Any thread.
std::optional<Image> aiDenoiseStage(const PhotoSource& source, const Image& base, double scale, double aiDenoise);

// The image with clipped pixels painted: where the brightest channel is at least 0.999 red (when
// highlights are shown), else where it is at most 0.0005 blue (when shadows are shown). Highlights win.
Image clippingOverlay(const Image& image, bool showHighlights, bool showShadows);

} // namespace Renderer
} // namespace lumivale
