#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace lumivale::bench {

// The least time of the repetitions: the figure least disturbed by other work on the machine.
inline double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The average of the repetitions: what a user waits for on a typical run.
inline double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

} // namespace lumivale::bench
