#pragma once

#include "render/AIMaskKind.h"
#include "imaging/Image.h"
#include "imaging/RectF.h"
#include "vision/FaceLandmarks.h"

#include <optional>
#include <vector>

namespace lumivale::FaceFeatureMask {

// The face-part mask (skin, eyes, lips or teeth) of a picture: its faces' landmark regions drawn white
// (and black where a part is cut out), then blurred. None when no face with landmarks is found or the
// kind is no face part.
std::optional<Image> make(AIMaskKind kind, const Image& bitmap);

// The same from faces already found, on a canvas of width by height pixels (faces in its pixels, origin
// top left). Regions with fewer than 3 points are left out.
std::optional<Image> draw(AIMaskKind kind, const std::vector<FaceLandmarks>& faces, int width, int height);

// The skin ellipse's box for a face: 0.92 of the face wide, 0.88 high, its bottom 0.3 of the face's
// height above the chin, so it reaches over the forehead and leaves the chin to the jaw outline.
RectF skinEllipse(const RectF& face);

// The blur the drawn mask gets: wider for skin.
double blurSigma(AIMaskKind kind, int width, int height);

} // namespace lumivale::FaceFeatureMask
