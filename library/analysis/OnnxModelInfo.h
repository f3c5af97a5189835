#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale {

// What an ONNX model file declares about its graph's inputs and outputs: names, element types and
// shapes. OpenCV's reader hides these (it hands every output back as 32-bit floats), so they are read
// from the file's own protocol-buffer fields.
struct OnnxModelInfo {
    // ONNX's element type numbers (TensorProto.DataType).
    static constexpr int float32 = 1;
    static constexpr int float16 = 10;
    static constexpr int float64 = 11;
    static constexpr int int32 = 6;

    struct Value {
        QString name;
        int elementType = 0;              // 0 when the file does not say
        std::vector<std::int64_t> shape;  // a dimension without a fixed size is -1
    };
    std::vector<Value> inputs;  // the graph's real inputs (weights listed as inputs are left out)
    std::vector<Value> outputs;

    // None when the bytes are not a well-formed model with a graph. Never reads outside the bytes.
    static std::optional<OnnxModelInfo> parse(const QByteArray& bytes);
};

} // namespace lumivale
