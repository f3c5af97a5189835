#pragma once

#include "imaging/Homography.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale {

// An 8-bit grey picture, rows top-down, width bytes a row.
struct GreyPlane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A homography relating `target` to `reference` (plane coordinates, y down), or none. First the
// enhanced-correlation fit from the identity, which ignores gain and offset and so suits exposure
// brackets; when it does not converge, ORB features with a ratio test and a RANSAC fit (3 px). Which way
// the result points is not promised: callers test it and its inverse. Stateless; any thread.
std::optional<Homography> homographicRegistration(const GreyPlane& target, const GreyPlane& reference);

} // namespace lumivale
