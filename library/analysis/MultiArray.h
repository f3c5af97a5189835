#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivale {

// A multi-dimensional array of numbers as a network takes and gives them: a shape, the element type the
// network declares, and the values, contiguous in row-major order (the last dimension varies fastest).
// The values are always held as 32-bit floats; dataType says what the network declared, so a caller that
// needs 32-bit floats can refuse anything else.
struct MultiArray {
    enum class DataType { float32, float16, float64, int32, other };

    std::vector<std::int64_t> shape;
    DataType dataType = DataType::float32;
    std::vector<float> values;

    // A zero-filled float32 array of that shape; empty values when a dimension is not positive or the
    // count passes 2^31.
    static MultiArray zeros(std::vector<std::int64_t> shape);

    // The product of the shape's dimensions (0 for an empty shape).
    std::size_t shapeCount() const;
    std::size_t count() const { return values.size(); }
};

} // namespace lumivale
