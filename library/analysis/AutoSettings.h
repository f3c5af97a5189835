#pragma once

#include "analysis/ToneStats.h"
#include "imaging/Image.h"
#include "imaging/RectF.h"
#include "recipe/EditRecipe.h"
#include "recipe/Tone.h"

#include <functional>
#include <optional>
#include <vector>

namespace lumivale {

class PhotoSource;
struct PixelSize;

// One-step automatic light: the six tone sliders and vibrance, found by rendering the photo small again
// and again and measuring each rendering until it meets fixed targets. Faces, when found, raise the
// brightness target and count in the brightness. Any thread; keeps no state.
namespace AutoSettings {

// Renders a recipe at a scale (a fraction of the photo's size); none when it cannot.
using RenderFunction = std::function<std::optional<Image>(const EditRecipe& recipe, double scale)>;

// Face rectangles (fractions of the image, origin top left) of the upright frontal faces in a rendering.
// None found, or an empty image, gives an empty list.
std::vector<RectF> detectFaces(const Image& image);

// The recipe the measuring renders use: the six tone values, vibrance, detail and effects at their
// defaults, no masks and no spots; everything else as given.
EditRecipe measuringRecipe(const EditRecipe& recipe);

// The render scale for a photo of that displayed size: at most 512 pixels on its long side.
double renderScale(const PixelSize& orientedSize);

// The six tone values for the measuring recipe: exposure by bisection towards a damped brightness target,
// highlights and shadows from clipping, whites and blacks by bisection on the brightest and darkest
// half percent, contrast from the spread. At most 24 renders. None when the neutral or the exposure render
// fails; a render failing inside a search sets that value to 0.
std::optional<Tone> solveTone(const EditRecipe& measuring, PhotoSource& source, const std::vector<RectF>& faces,
                              double scale);
std::optional<Tone> solveTone(const EditRecipe& measuring, const std::vector<RectF>& faces, double scale,
                              const RenderFunction& render);

// The highlights for the exposed rendering: -round(600 x clippedHigh + 350 x (p995 - 0.9)), 0 when that
// sum is not above 0, at most -70.
double highlightsFor(const ToneStats& exposed);
// The shadows: round(300 x clippedLow + 150 x max(0, 0.3 - median) + 350 x max(0, 0.12 - p05)), at most 60.
double shadowsFor(const ToneStats& exposed);
// The contrast for the spread p90 - p10 of the finished tones: 35 below 0.3, 18 below 0.45, 8 below 0.6,
// else 0.
double contrastFor(double spread);

// The vibrance for a measured saturation: round(min(30, (0.34 - saturation) x 110)), 0 when that is not
// above 0.
double vibranceFor(double saturation);

// The recipe with automatic tone and (unless it is black and white) vibrance; everything else kept. None
// when the photo cannot be rendered or measured. At most 26 renders at the scale of renderScale.
std::optional<EditRecipe> autoAdjust(const EditRecipe& recipe, PhotoSource& source);
std::optional<EditRecipe> autoAdjust(const EditRecipe& recipe, const PixelSize& orientedSize,
                                     const RenderFunction& render);

} // namespace AutoSettings
} // namespace lumivale
