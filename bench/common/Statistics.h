#pragma once

#include <algorithm>
#include <vector>

namespace lumivale::bench {

// The least time of the repetitions: the figure least disturbed by other work on the machine.
inline double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

} // namespace lumivale::bench
