/*
 * Finds white-balance slider values by sampling a colour at trial settings and halving the
 * slider's range according to which channels dominate. solve hands each search the latest value of
 * the other slider and goes round twice, because the first temperature is found with tint still at
 * 0. averageColor measures the colour of a picture or of a small square in it.
 */
#include "analysis/WhiteBalanceSolver.h"

#include "imaging/Statistics.h"

#include <cmath>

namespace lumivale::WhiteBalanceSolver {

std::optional<SampledColor> averageColor(const Image& image, std::optional<double> x, std::optional<double> y) {
    if (image.isEmpty()) return std::nullopt;
    const Extent region = x && y ? Renderer::sampleSquare(image.extent(), *x, *y, 0.006) : image.extent();
    if (region.isEmpty()) return std::nullopt;
    const auto mean = imaging::areaAverage(image, region);
    if (!mean) return std::nullopt;
    return SampledColor{(*mean)[0], (*mean)[1], (*mean)[2]};
}

namespace {

enum class Axis { temperature, tint };

// Eight halvings of -100..100 for one slider with the other held; the last mid tried, or none.
std::optional<double> bisect(const SampleOperation& sample, Axis axis, double other) {
    double low = -100, high = 100, mid = 0;
    for (int step = 0; step < 8; ++step) {
        // For a neutral point at 30 the mids are 0, 50, 25, 37.5, 31.25, 28.125, 29.6875 and
        // 30.46875, which solve rounds to 30.
        mid = (low + high) / 2;
        const auto c = axis == Axis::temperature ? sample(mid, other) : sample(other, mid);
        if (!c) return std::nullopt;
        // Equal channels count as not too far, so the lower end moves up.
        const bool tooFar = axis == Axis::temperature ? c->red > c->blue : (c->red + c->blue) / 2 > c->green;
        (tooFar ? high : low) = mid;
    }
    return mid;
}

} // namespace

std::optional<Balance> solve(const SampleOperation& sample) {
    if (!sample || !sample(0, 0)) return std::nullopt;
    const auto temperature1 = bisect(sample, Axis::temperature, 0);
    if (!temperature1) return std::nullopt;
    const auto tint1 = bisect(sample, Axis::tint, *temperature1);
    if (!tint1) return std::nullopt;
    const auto temperature = bisect(sample, Axis::temperature, *tint1);
    if (!temperature) return std::nullopt;
    const auto tint = bisect(sample, Axis::tint, *temperature);
    if (!tint) return std::nullopt;
    return Balance{std::round(*temperature), std::round(*tint)};
}

} // namespace lumivale::WhiteBalanceSolver
