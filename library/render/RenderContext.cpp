/*
 * Builds the shared objects as function-local statics, so none depends on the order in which
 * globals are initialized.
 */
#include "render/RenderContext.h"

#include <algorithm>
#include <thread>

namespace lumivale::RenderContext {

bool ColorSpace::operator==(const ColorSpace& other) const {
    // Doubles compare exactly, without tolerance, so 0.68 and 0.6800001 make different spaces.
    return name == other.name && std::equal(std::begin(primaries), std::end(primaries), std::begin(other.primaries)) &&
           std::equal(std::begin(white), std::end(white), std::begin(other.white)) && linear == other.linear;
}

const Device& device() {
    // hardware_concurrency() may return 0 when the count is unknown; max keeps one thread.
    static const Device cpu{QStringLiteral("CPU"), std::max(1u, std::thread::hardware_concurrency())};
    return cpu;
}

// Not const, unlike the others: clearCaches() advances the generation counter.
ImageContext& ciContext() {
    static ImageContext context;
    return context;
}

const ColorSpace& displayP3() {
    static const ColorSpace space{QStringLiteral("Display P3"), {0.680, 0.320, 0.265, 0.690, 0.150, 0.060},
                                  {0.3127, 0.3290}, false};
    return space;
}

const ColorSpace& linearSRGB() {
    static const ColorSpace space{QStringLiteral("Linear sRGB"), {0.64, 0.33, 0.30, 0.60, 0.15, 0.06},
                                  {0.3127, 0.3290}, true};
    return space;
}

} // namespace lumivale::RenderContext
