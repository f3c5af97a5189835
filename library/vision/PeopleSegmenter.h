#pragma once

#include "imaging/Image.h"
#include "imaging/RectF.h"

#include <optional>
#include <vector>

namespace lumivale::PeopleSegmenter {

// The longest side people are searched at, and the one they are cut at (grabCut's cost grows with it).
constexpr int workingSide = 512;
constexpr int cutSide = 384;

// The people of a picture, one box each in fractions of the picture (origin top left), numbered left to
// right by box centre: HOG people detections, faces widened to a torso below them, and the Haar
// upper-body and full-body cascades, boxes that overlap merged into one person; when any face is found,
// only the boxes with a face.
std::vector<RectF> detect(const Image& image);

// Every person: grabCut inside the union of the boxes, a one-channel 0..1 mask of the picture's copy of
// at most 384 pixels; none when nobody is found. Throws cv::Exception when OpenCV refuses the picture.
std::optional<Image> all(const Image& image);
// Person `number` (1 for the leftmost) alone, cut inside its own box; none when there are fewer.
std::optional<Image> person(const Image& image, int number);

// The haar cascades' files.
const char* upperBodyPath();
const char* fullBodyPath();

} // namespace lumivale::PeopleSegmenter
