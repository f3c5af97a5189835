#pragma once

#include "imaging/Image.h"
#include "imaging/RectF.h"

#include <vector>

namespace lumivale {

// One face found in a picture: its bounding box in fractions of the picture (origin top left, y down),
// clipped to the picture, and the detector's score (above 0 counts as a face; higher is surer).
struct DetectedFace {
    RectF bounds;
    double score = 0;
    bool operator==(const DetectedFace&) const = default;
};

// Frontal faces, found by a HOG detector (histograms of oriented gradients with a linear classifier).
namespace FaceDetector {

// Upright frontal faces in the image (working space; read as 8-bit sRGB), best first. The detector's
// window is 80 pixels, so a picture whose shorter side is below 640 pixels is searched at double size,
// which finds faces down to about 40 pixels. An empty image gives none. Any thread: each thread keeps its own detector, built on its first call.
std::vector<DetectedFace> detect(const Image& image);

} // namespace FaceDetector
} // namespace lumivale
