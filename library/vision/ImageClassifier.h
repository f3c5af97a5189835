#pragma once

#include "imaging/Image.h"
#include "vision/FaceLandmarks.h"

#include <QString>
#include <vector>

namespace lumivale {

// One scene word and how sure the labeller is of it (0..1).
struct ImageLabel {
    QString identifier; // words joined by "_"
    float confidence = 0;
    bool operator==(const ImageLabel&) const = default;
};

// A small labeller of scene words from colour statistics and the faces found: sky, people, portrait,
// night, sunset_sunrise, snow, foliage, indoor and outdoor. It recognises no objects.
namespace ImageClassifier {

// Every label it has an opinion on, each with its own confidence, in no particular order.
std::vector<ImageLabel> classify(const Image& image, const std::vector<FaceLandmarks>& faces);

} // namespace ImageClassifier
} // namespace lumivale
