/*
 * Derives an array's element count from its shape, with 0 standing for a shape that can't be used.
 */
#include "analysis/MultiArray.h"

namespace lumivale {

MultiArray MultiArray::zeros(std::vector<std::int64_t> shape) {
    MultiArray array;
    array.shape = std::move(shape);
    const std::size_t n = array.shapeCount();
    // The shape is kept even when no values are allocated: {2, 3} gets 6 zeros, {2, 0} none.
    if (n > 0 && n < (std::size_t(1) << 31)) array.values.assign(n, 0.0f);
    return array;
}

std::size_t MultiArray::shapeCount() const {
    if (shape.empty()) return 0;
    std::size_t n = 1;
    for (const std::int64_t d : shape) {
        if (d <= 0 || std::size_t(d) > (std::size_t(1) << 31)) return 0;
        n *= std::size_t(d);
        if (n > (std::size_t(1) << 40)) return 0;
    }
    return n;
}

} // namespace lumivale
