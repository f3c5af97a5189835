#pragma once

#include <cstddef>
#include <functional>

namespace lumivale {

// Which clipping warning a slider drag with the Option key shows: clipped highlights or clipped shadows.
enum class ClipSide { high, low };

inline std::size_t qHash(ClipSide side, std::size_t seed = 0) { return std::hash<int>()(int(side)) ^ seed; }

} // namespace lumivale
