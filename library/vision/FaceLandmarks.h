#pragma once

#include "imaging/PointF.h"
#include "imaging/RectF.h"

#include <vector>

namespace lumivale {

// The parts of a face the 68-point landmark layout marks.
enum class FaceRegion { contour, leftEyebrow, rightEyebrow, leftEye, rightEye, outerLips, innerLips };

// One face with its landmarks, in pixels of the picture it was found in (origin top left, y down).
// `points` follows the 68-point layout: jaw 0-16, brows 17-21 and 22-26, nose 27-35, eyes 36-41 and
// 42-47, outer lips 48-59, inner lips 60-67. A face found without landmarks has no points.
struct FaceLandmarks {
    // The face from the top of the forehead to the chin and across the jaw; see FaceLandmarker.
    RectF bounds;
    std::vector<PointF> points;

    bool hasLandmarks() const { return !points.empty(); }
    // The points of a region that the face has (a short list when `points` ends inside the region).
    std::vector<PointF> region(FaceRegion region) const;

    bool operator==(const FaceLandmarks&) const = default;
};

} // namespace lumivale
