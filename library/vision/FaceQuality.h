#pragma once

#include "imaging/Image.h"
#include "imaging/RectF.h"

#include <optional>

namespace lumivale::FaceQuality {

// How well a face came out, 0..1 (higher is better): half from the natural-image quality (BRISQUE) of
// the face crop, half from the crop's sharpness. Meant for ranking shots of the same face; the values
// carry no meaning across scenes. `face` is in pixels of the image (origin top left). None when the crop
// is too small or the quality model cannot be read. Any thread.
std::optional<double> rate(const Image& image, const RectF& face);

// The quality model's files.
const char* modelPath();
const char* rangePath();

} // namespace lumivale::FaceQuality
