/*
 * Cuts the points of one face region out of the 68-point list, using a fixed index range for each
 * region.
 */
#include "vision/FaceLandmarks.h"

#include <algorithm>
#include <utility>

namespace lumivale {

namespace {

// First index and one past the last.
std::pair<std::size_t, std::size_t> span(FaceRegion region) {
    switch (region) {
    case FaceRegion::contour: return {0, 17};
    case FaceRegion::leftEyebrow: return {17, 22};
    case FaceRegion::rightEyebrow: return {22, 27};
    case FaceRegion::leftEye: return {36, 42};
    case FaceRegion::rightEye: return {42, 48};
    case FaceRegion::outerLips: return {48, 60};
    case FaceRegion::innerLips: return {60, 68};
    }
    return {0, 0};
}

} // namespace

std::vector<PointF> FaceLandmarks::region(FaceRegion which) const {
    const auto [first, end] = span(which);
    // With 50 points, innerLips starts at 60 and gives nothing, while outerLips gives points 48
    // and 49.
    if (points.size() <= first) return {};
    return {points.begin() + std::ptrdiff_t(first), points.begin() + std::ptrdiff_t(std::min(end, points.size()))};
}

} // namespace lumivale
