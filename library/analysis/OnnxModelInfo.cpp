/*
 * Finds a model's declared inputs and outputs by walking its protocol-buffer bytes directly.
 * parse() goes through the top-level message for the graph, then through the graph's own fields.
 * Nested messages are handed to further Readers over the same bytes, so the byte array must stay
 * alive and unchanged until parse() returns. A reading loop ends the same way on a finished
 * message and on a malformed one, so ok has to be looked at after the loop to tell them apart.
 */
#include "analysis/OnnxModelInfo.h"

#include <QSet>

namespace lumivale {

namespace {

// A protocol-buffer message read field by field; a malformed field ends the reading with ok = false.
struct Reader {
    const unsigned char* p;
    const unsigned char* end;
    bool ok = true;

    bool atEnd() const { return p >= end; }

    // Seven bits per byte, lowest group first, with the top bit set while more bytes follow: 0xAC
    // 0x02 gives 44 + (2 << 7) = 300.
    std::optional<std::uint64_t> varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) return std::nullopt;
            const unsigned char b = *p++;
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        // Ten bytes have been read and the last still asks for more; an eleventh would need a
        // shift of 70, which is undefined for 64 bits.
        return std::nullopt;
    }

    struct Field {
        int number = 0;
        int wireType = 0;
        std::uint64_t value = 0;        // varint fields
        const unsigned char* data = nullptr; // length-delimited fields
        std::size_t size = 0;
    };

    // The next field, skipping nothing; none at the end or on malformed input (ok tells which).
    std::optional<Field> next() {
        if (atEnd()) return std::nullopt;
        const auto key = varint();
        // The low three bits of the key are the wire type and the rest is the field number: 0x3A
        // is 58, so number 7 with wire type 2. The range check comes before the number is narrowed
        // to int.
        if (!key || (*key >> 3) == 0 || (*key >> 3) > (1u << 29)) return fail();
        Field f;
        f.number = int(*key >> 3);
        f.wireType = int(*key & 7);
        switch (f.wireType) {
        case 0: {
            const auto v = varint();
            if (!v) return fail();
            f.value = *v;
            return f;
        }
        // Wire types 1 and 5 are fixed 8-byte and 4-byte values. They are stepped over and their
        // content is not kept, so value stays 0.
        case 1:
            if (end - p < 8) return fail();
            p += 8;
            return f;
        case 5:
            if (end - p < 4) return fail();
            p += 4;
            return f;
        case 2: {
            const auto n = varint();
            // The length is compared with the bytes left before p moves; forming p + n first could
            // overflow the pointer for a huge n.
            if (!n || *n > std::uint64_t(end - p)) return fail();
            f.data = p;
            f.size = std::size_t(*n);
            p += *n;
            return f;
        }
        default:
            return fail();
        }
    }

    // Moving p to the end makes a later next() return none as well, while ok stays false for the
    // caller to see.
    std::optional<Field> fail() {
        ok = false;
        p = end;
        return std::nullopt;
    }
};

// Only for wire type 2; other fields leave data null, so callers test the wire type first.
Reader sub(const Reader::Field& f) { return Reader{f.data, f.data + f.size}; }
QString text(const Reader::Field& f) {
    return QString::fromUtf8(reinterpret_cast<const char*>(f.data), qsizetype(f.size));
}

// Dimension: dim_value 1, dim_param 2.
std::int64_t readDimension(Reader r) {
    // Stays -1 for a dimension that has only a symbolic name or nothing at all.
    std::int64_t value = -1;
    while (auto f = r.next())
        if (f->number == 1 && f->wireType == 0) value = std::int64_t(f->value);
    return value;
}

// ValueInfoProto: name 1, type 2 -> TypeProto: tensor_type 1 -> elem_type 1, shape 2 -> dim 1.
std::optional<OnnxModelInfo::Value> readValue(Reader r) {
    OnnxModelInfo::Value value;
    while (auto f = r.next()) {
        if (f->number == 1 && f->wireType == 2) value.name = text(*f);
        if (f->number != 2 || f->wireType != 2) continue;
        Reader type = sub(*f);
        // Types other than tensors, such as sequences and maps, are passed over; the value then
        // keeps element type 0 and an empty shape.
        while (auto t = type.next()) {
            if (t->number != 1 || t->wireType != 2) continue;
            Reader tensor = sub(*t);
            while (auto g = tensor.next()) {
                if (g->number == 1 && g->wireType == 0) value.elementType = int(g->value);
                if (g->number == 2 && g->wireType == 2) {
                    Reader shape = sub(*g);
                    while (auto d = shape.next())
                        if (d->number == 1 && d->wireType == 2) value.shape.push_back(readDimension(sub(*d)));
                    if (!shape.ok) return std::nullopt;
                }
            }
            if (!tensor.ok) return std::nullopt;
        }
        if (!type.ok) return std::nullopt;
    }
    if (!r.ok) return std::nullopt;
    return value;
}

} // namespace

std::optional<OnnxModelInfo> OnnxModelInfo::parse(const QByteArray& bytes) {
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.constData());
    Reader model{begin, begin + bytes.size()};
    std::optional<Reader::Field> graph;
    // The walk goes on after the graph is found, so damage behind it also refuses the model.
    while (auto f = model.next())
        if (f->number == 7 && f->wireType == 2) graph = f;
    if (!model.ok || !graph) return std::nullopt;

    OnnxModelInfo info;
    QSet<QString> weights;
    // Inputs wait here because fields may come in any order: a weight's name can turn up after the
    // input it belongs to, so filtering has to follow the whole walk.
    std::vector<Value> declared;
    Reader r = sub(*graph);
    while (auto f = r.next()) {
        if (f->wireType != 2) continue;
        if (f->number == 5) { // initializer: TensorProto, name 8
            Reader tensor = sub(*f);
            while (auto t = tensor.next())
                if (t->number == 8 && t->wireType == 2) weights.insert(text(*t));
            if (!tensor.ok) return std::nullopt;
        } else if (f->number == 11 || f->number == 12) {
            auto value = readValue(sub(*f));
            if (!value) return std::nullopt;
            (f->number == 11 ? declared : info.outputs).push_back(std::move(*value));
        }
    }
    if (!r.ok) return std::nullopt;
    for (Value& v : declared)
        if (!weights.contains(v.name)) info.inputs.push_back(std::move(v));
    return info;
}

} // namespace lumivale
