#pragma once

#include "imaging/Image.h"

#include <optional>

namespace lumivale::HorizonFinder {

// The tilt of the horizon in a rendered picture, in degrees rounded to 0.1 (the straighten value that
// levels it, before any stretch), or none when no horizon is found or it tilts 20 degrees or more. Any
// thread.
std::optional<double> angle(const Image& image);

// A detected tilt as angle() reports it: none for none, for 20 degrees or more either way, or for a value
// that is not a number; else rounded to 0.1 degree (halves away from zero). The limit is applied first,
// so 19.96 gives 20.0.
std::optional<double> reported(std::optional<double> degrees);

} // namespace lumivale::HorizonFinder
