#include "imageio/HeifItemData.h"

#include <algorithm>
#include <map>
#include <set>

namespace lumivale::HeifItemData {

namespace {

// Far above the metadata of any file written here (a few kilobytes), below what a damaged size would ask.
constexpr qint64 maxMetaSize = 16 << 20;

constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// Big-endian fields of a box's bytes, never past `end`.
struct Cursor {
    const QByteArray& bytes;
    qint64 at = 0, end = 0;

    bool take(int size, std::uint64_t& value) {
        if (size < 0 || size > 8 || at + size > end) return false;
        value = 0;
        for (int i = 0; i < size; ++i) value = (value << 8) | std::uint8_t(bytes[qsizetype(at + i)]);
        at += size;
        return true;
    }
};

// A box's header at `at` within [at, end): its type and its extent. False when it does not fit.
bool boxAt(Cursor& c, std::uint32_t& type, qint64& bodyStart, qint64& boxEnd) {
    const qint64 start = c.at;
    std::uint64_t size = 0, code = 0;
    if (!c.take(4, size) || !c.take(4, code)) return false;
    if (size == 1 && !c.take(8, size)) return false;
    if (size == 0) size = std::uint64_t(c.end - start); // to the end of its container
    if (size < std::uint64_t(c.at - start) || size > std::uint64_t(c.end - start)) return false;
    type = std::uint32_t(code);
    bodyStart = c.at;
    boxEnd = start + qint64(size);
    return true;
}

// The bytes [at, at + size) of the file, or empty when they cannot all be read.
QByteArray readAt(QIODevice& file, qint64 at, qint64 size) {
    if (size <= 0 || !file.seek(at)) return {};
    QByteArray bytes = file.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

bool validFieldSize(std::uint64_t size) { return size == 0 || size == 4 || size == 8; }

// Adds to `keep` the items the kept ones are made of: the tiles of a grid (a picture whose size the coder
// cannot take is one, its tile cropped) and other derived images' sources, and the alpha or depth images
// that belong to them. From the item references box [bodyStart, boxEnd) of `meta`; false when it cannot
// be read.
bool withSources(const QByteArray& meta, qint64 bodyStart, qint64 boxEnd, std::set<std::uint32_t>& keep) {
    Cursor c{meta, bodyStart, boxEnd};
    std::uint64_t version = 0, flags = 0;
    if (!c.take(1, version) || version > 1 || !c.take(3, flags)) return false;
    const int idSize = version == 0 ? 2 : 4;
    // What each item needs besides itself: its sources, and the auxiliary images made for it.
    std::multimap<std::uint32_t, std::uint32_t> needs;
    while (c.at < c.end) {
        std::uint32_t type = 0;
        qint64 referenceStart = 0, referenceEnd = 0;
        if (!boxAt(c, type, referenceStart, referenceEnd)) return false;
        Cursor r{meta, referenceStart, referenceEnd};
        std::uint64_t from = 0, count = 0;
        if (!r.take(idSize, from) || !r.take(2, count)) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t to = 0;
            if (!r.take(idSize, to)) return false;
            if (type == fourcc("dimg")) needs.emplace(std::uint32_t(from), std::uint32_t(to));
            if (type == fourcc("auxl")) needs.emplace(std::uint32_t(to), std::uint32_t(from));
        }
        c.at = referenceEnd;
    }
    for (std::vector<std::uint32_t> next(keep.begin(), keep.end()); !next.empty();) {
        const std::uint32_t id = next.back();
        next.pop_back();
        const auto [first, last] = needs.equal_range(id);
        for (auto it = first; it != last; ++it)
            if (keep.insert(it->second).second) next.push_back(it->second);
    }
    return true;
}

// Cuts the data of the items outside `keep` in the item locations box [bodyStart, boxEnd) of `meta`.
bool cutItems(QByteArray& meta, qint64 bodyStart, qint64 boxEnd, const std::set<std::uint32_t>& keep) {
    Cursor c{meta, bodyStart, boxEnd};
    std::uint64_t version = 0, flags = 0, sizes = 0, moreSizes = 0, count = 0;
    if (!c.take(1, version) || version > 2 || !c.take(3, flags) || !c.take(1, sizes) || !c.take(1, moreSizes))
        return false;
    const std::uint64_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseOffsetSize = moreSizes >> 4;
    const std::uint64_t indexSize = version >= 1 ? moreSizes & 15 : 0;
    if (!validFieldSize(offsetSize) || !validFieldSize(lengthSize) || !validFieldSize(baseOffsetSize) ||
        !validFieldSize(indexSize))
        return false;
    if (!c.take(version < 2 ? 2 : 4, count)) return false;
    for (std::uint64_t item = 0; item < count; ++item) {
        std::uint64_t id = 0, method = 0, reference = 0, base = 0, extents = 0;
        if (!c.take(version < 2 ? 2 : 4, id)) return false;
        if (version >= 1) {
            if (!c.take(2, method)) return false;
            method &= 15;
        }
        if (!c.take(2, reference) || !c.take(int(baseOffsetSize), base) || !c.take(2, extents)) return false;
        // Data in the file itself; other places (the metadata box, another file) are left alone.
        const bool cut = method == 0 && lengthSize > 0 && !keep.count(std::uint32_t(id));
        for (std::uint64_t e = 0; e < extents; ++e) {
            std::uint64_t index = 0, offset = 0, length = 0;
            if (!c.take(int(indexSize), index) || !c.take(int(offsetSize), offset)) return false;
            const qint64 lengthAt = c.at;
            if (!c.take(int(lengthSize), length)) return false;
            if (!cut) continue;
            for (qint64 i = 0; i < qint64(lengthSize); ++i)
                meta[qsizetype(lengthAt + i)] = char(i + 1 == qint64(lengthSize) ? 1 : 0);
        }
    }
    return true;
}

} // namespace

std::optional<Meta> keepingOnly(QIODevice& file, const std::vector<std::uint32_t>& keep) {
    const qint64 fileSize = file.size();
    // The top-level boxes, to the metadata one.
    qint64 at = 0;
    for (int box = 0; box < 64 && at + 8 <= fileSize; ++box) {
        QByteArray header = readAt(file, at, std::min<qint64>(16, fileSize - at));
        if (header.isEmpty()) return std::nullopt;
        Cursor c{header, 0, header.size()};
        std::uint64_t size = 0, code = 0;
        if (!c.take(4, size) || !c.take(4, code)) return std::nullopt;
        if (size == 1 && !c.take(8, size)) return std::nullopt;
        if (size == 0) size = std::uint64_t(fileSize - at);
        if (size < std::uint64_t(c.at) || size > std::uint64_t(fileSize - at)) return std::nullopt;
        if (std::uint32_t(code) != fourcc("meta")) {
            at += qint64(size);
            continue;
        }
        if (qint64(size) > maxMetaSize) return std::nullopt;
        Meta meta{at, readAt(file, at, qint64(size))};
        if (meta.bytes.isEmpty()) return std::nullopt;
        // A full box: version and flags, then its own boxes.
        Cursor inside{meta.bytes, c.at + 4, meta.bytes.size()};
        std::optional<std::pair<qint64, qint64>> locations, references;
        while (inside.at < inside.end) {
            std::uint32_t type = 0;
            qint64 bodyStart = 0, boxEnd = 0;
            if (!boxAt(inside, type, bodyStart, boxEnd)) return std::nullopt;
            if (type == fourcc("iloc")) locations = {bodyStart, boxEnd};
            if (type == fourcc("iref")) references = {bodyStart, boxEnd};
            inside.at = boxEnd;
        }
        std::set<std::uint32_t> needed(keep.begin(), keep.end());
        if (!locations || (references && !withSources(meta.bytes, references->first, references->second, needed)) ||
            !cutItems(meta.bytes, locations->first, locations->second, needed))
            return std::nullopt;
        return meta;
    }
    return std::nullopt;
}

} // namespace lumivale::HeifItemData
