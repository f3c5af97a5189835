/*
 * Builds tiny ONNX models in memory by writing their protocol-buffer fields by hand. The public
 * functions pick weights and operators, the helpers turn each tensor, node and shape into a
 * Message, and model() nests these into one graph and returns its bytes, which write() can put in
 * a file. A nested message is copied into its parent behind its length, so it must be complete
 * before it is added.
 */
#include "support/OnnxTestModels.h"

#include <QFile>

#include <cstdint>
#include <cstring>
#include <vector>

namespace lumivale::testing::OnnxTestModels {

namespace {

// Protocol-buffer fields, written by hand: enough of ONNX's messages for these tiny graphs.
struct Message {
    QByteArray bytes;

    // Seven bits go into each byte, lowest group first, with the high bit set on all but the last
    // byte: 300 becomes 0xAC 0x02. Zero still takes one byte.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            bytes.append(char((v & 0x7f) | 0x80));
            v >>= 7;
        }
        bytes.append(char(v));
    }
    // The low three bits of the tag are the wire type, 0 for a varint. A negative value goes
    // through its unsigned form and takes ten bytes.
    Message& integer(int field, std::int64_t v) {
        varint(std::uint64_t(field) << 3);
        varint(std::uint64_t(v));
        return *this;
    }
    // Wire type 2 means a byte length follows the tag, so field 9 has the tag 9 * 8 + 2 = 74.
    // Strings, raw tensor data and nested messages all share this form.
    Message& data(int field, const QByteArray& b) {
        varint((std::uint64_t(field) << 3) | 2);
        varint(std::uint64_t(b.size()));
        bytes.append(b);
        return *this;
    }
    Message& text(int field, const char* s) { return data(field, QByteArray(s)); }
    Message& message(int field, const Message& m) { return data(field, m.bytes); }
};

constexpr int floatType = 1, int64Type = 7, halfType = 10;

// The floats are copied as they lie in memory, while ONNX raw data is little-endian, so this
// relies on a little-endian machine. The number of values must equal the product of dims; nothing
// here checks it.
Message floatTensor(const char* name, const std::vector<std::int64_t>& dims, const std::vector<float>& values) {
    Message t;
    for (const auto d : dims) t.integer(1, d);
    t.integer(2, floatType).text(8, name);
    return t.data(9, QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(float))));
}

// Always one-dimensional, with the count as its only dimension: {1, 786432} is stored as shape [2]
// with 16 bytes of data.
Message int64Tensor(const char* name, const std::vector<std::int64_t>& values) {
    Message t;
    t.integer(1, std::int64_t(values.size())).integer(2, int64Type).text(8, name);
    return t.data(9, QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 8)));
}

Message valueInfo(const char* name, int elementType, const std::vector<std::int64_t>& dims) {
    Message shape;
    for (const auto d : dims) shape.message(1, Message().integer(1, d));
    Message tensor;
    tensor.integer(1, elementType).message(2, shape);
    return Message().text(1, name).message(2, Message().message(1, tensor));
}

// Each value gets its own tag in field 8. Field 20 states the attribute's type, 7 for a list of
// integers; intAttribute uses 2 for a single one.
Message intsAttribute(const char* name, const std::vector<std::int64_t>& values) {
    Message a;
    a.text(1, name);
    for (const auto v : values) a.integer(8, v);
    return a.integer(20, 7);
}

Message intAttribute(const char* name, std::int64_t value) { return Message().text(1, name).integer(3, value).integer(20, 2); }

Message node(const char* op, const std::vector<const char*>& inputs, const char* output,
             const std::vector<Message>& attributes = {}) {
    Message n;
    for (const char* in : inputs) n.text(1, in);
    // The node takes its output's name as its own, so distinct outputs also give distinct node
    // names.
    n.text(2, output).text(3, output).text(4, op);
    for (const Message& a : attributes) n.message(5, a);
    return n;
}

// Padding by half the kernel keeps the tile at 512 x 512 for odd kernels: 512 + 2 * 1 - 3 + 1 =
// 512 for size 3. An even kernel would make it one larger.
Message convolution(const char* output, int kernel, const char* weights, const char* bias) {
    const std::int64_t pad = kernel / 2;
    return node("Conv", {"noisy", weights, bias}, output,
                {intsAttribute("kernel_shape", {kernel, kernel}), intsAttribute("pads", {pad, pad, pad, pad})});
}

QByteArray model(const std::vector<Message>& nodes, const std::vector<Message>& initializers, const char* output,
                 int outputType, const std::vector<std::int64_t>& outputDims) {
    Message graph;
    // ONNX wants a node after those whose outputs it reads, so callers list them in that order.
    for (const Message& n : nodes) graph.message(1, n);
    graph.text(2, "test");
    for (const Message& t : initializers) graph.message(5, t);
    graph.message(11, valueInfo("noisy", floatType, {1, 3, 512, 512}));
    graph.message(12, valueInfo(output, outputType, outputDims));
    Message m;
    // The operator set is 11. Slice takes its starts, ends and axes as inputs only from set 10 on,
    // and shortOutput depends on that.
    m.integer(1, 7).text(2, "lumivale-tests").message(7, graph).message(8, Message().text(1, "").integer(2, 11));
    return m.bytes;
}

// Weights of a 3 -> 3 convolution of size k x k where output channel o copies input channel from(o) at
// kernel position (ky, kx).
std::vector<float> copyWeights(int k, int (*from)(int), int ky, int kx, float scale = 1.0f) {
    std::vector<float> w(std::size_t(9 * k * k), 0.0f);
    // The layout is [output][input][row][column]. With k = 3, output 1, input 2, row 1 and column
    // 2 the index is ((1 * 3 + 2) * 3 + 1) * 3 + 2 = 50 of 81.
    for (int o = 0; o < 3; ++o) w[std::size_t(((o * 3 + from(o)) * k + ky) * k + kx)] = scale;
    return w;
}

int same(int c) { return c; }
int next(int c) { return (c + 1) % 3; }

QByteArray identityNamed(const char* output, int outputType, float scale = 1.0f, float bias = 0.0f) {
    return model({convolution(output, 1, "w", "b")},
                 {floatTensor("w", {3, 3, 1, 1}, copyWeights(1, same, 0, 0, scale)), floatTensor("b", {3}, {bias, bias, bias})},
                 output, outputType, {1, 3, 512, 512});
}

} // namespace

QByteArray identity() { return identityNamed("clean", floatType); }

QByteArray affine(float scale, float bias) { return identityNamed("clean", floatType, scale, bias); }

// The kernel's centre is at column `pixels`, so a weight in the last column reads that many pixels
// to the right. For 2 pixels k is 5 and column 4 lies 2 past the centre; the row stays the middle
// one.
QByteArray shiftLeft(int pixels) {
    const int k = 2 * pixels + 1;
    return model({convolution("clean", k, "w", "b")},
                 {floatTensor("w", {3, 3, k, k}, copyWeights(k, same, pixels, k - 1)), floatTensor("b", {3}, {0, 0, 0})},
                 "clean", floatType, {1, 3, 512, 512});
}

QByteArray permuteAndShift() {
    return model({convolution("clean", 3, "w", "b")},
                 {floatTensor("w", {3, 3, 3, 3}, copyWeights(3, next, 1, 2)), floatTensor("b", {3}, {0, 0, 0})}, "clean",
                 floatType, {1, 3, 512, 512});
}

// A tile has 3 * 512 * 512 = 786432 values. Slice excludes its end index, so ending at 786431 on
// axis 1 drops just the last value of the flattened tile.
QByteArray shortOutput() {
    return model({convolution("y", 1, "w", "b"), node("Reshape", {"y", "shape"}, "flat"),
                  node("Slice", {"flat", "starts", "ends", "axes"}, "clean")},
                 {floatTensor("w", {3, 3, 1, 1}, copyWeights(1, same, 0, 0)), floatTensor("b", {3}, {0, 0, 0}),
                  int64Tensor("shape", {1, 786432}), int64Tensor("starts", {0}), int64Tensor("ends", {786431}),
                  int64Tensor("axes", {1})},
                 "clean", floatType, {1, 786431});
}

// The convolution still runs on 32-bit floats; only the Cast changes the type, and the declared
// output type has to agree with it.
QByteArray halfFloatOutput() {
    return model({convolution("y", 1, "w", "b"), node("Cast", {"y"}, "clean", {intAttribute("to", halfType)})},
                 {floatTensor("w", {3, 3, 1, 1}, copyWeights(1, same, 0, 0)), floatTensor("b", {3}, {0, 0, 0})}, "clean",
                 halfType, {1, 3, 512, 512});
}

QByteArray noClean() { return identityNamed("denoised", floatType); }

// The folder must exist already, as QFile does not create it. An existing file is replaced, and
// the file is closed before the caller gets the path.
QString write(const QByteArray& model, const QString& dir, const QString& name) {
    const QString path = dir + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(model);
    return path;
}

} // namespace lumivale::testing::OnnxTestModels
