#pragma once

#include "imaging/Image.h"
#include "vision/FaceLandmarks.h"

#include <vector>

namespace lumivale::FaceLandmarker {

// The faces of the picture (FaceDetector) with dlib's 68 landmarks each, best face first. dlib's face box
// stops at the brows; the bounds given instead reach the top of the forehead, taken as far above the
// brows as the base of the nose lies below them (the face's upper two thirds are about equal), and span
// the jaw from side to side down to the chin. An empty image, or a missing landmark model, gives none.
// Any thread: the model is read once, on first use, and each call borrows a predictor of its own.
std::vector<FaceLandmarks> find(const Image& image);

// The landmark model's file.
const char* modelPath();

} // namespace lumivale::FaceLandmarker
