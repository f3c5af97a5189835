#pragma once

#include "imaging/Image.h"

#include <optional>

namespace lumivale::HorizonDetector {

// The tilt of the picture's horizon in degrees, counter-clockwise on screen (a horizon rising to the
// right is positive), which is also the straighten angle that levels it. Edges (Canny) of a grey copy of
// at most 1024 pixels on the long side are joined into straight segments (probabilistic Hough); the
// segments within 20 degrees of level vote by length, and the angle is their length-weighted mean around
// the winning direction. None when no direction wins clearly: too little straight edge near level, or
// votes spread over several directions (noise, texture, a plain picture, a steeper horizon). Any thread.
std::optional<double> angle(const Image& image);

} // namespace lumivale::HorizonDetector
