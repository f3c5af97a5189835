/*
 * Checks that a HEIF file's metadata box comes back with the extents of unwanted items shortened
 * to one byte and the rest of the box unchanged. Small builders put boxes together from the inside
 * out, since a box starts with its own size, and the expected box comes from the same builders
 * with the shortened lengths. A wrapper runs the code under test over a buffer in memory. The
 * later tests give it malformed boxes, cut and damaged copies of a written file, and a file that
 * must still open without its data.
 */
#include "imageio/HeifCodec.h"
#include "imageio/HeifItemData.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace lumivale;

namespace {

// Appends the highest wanted byte first: 300 in two bytes gives 0x01, 0x2C. Higher bits are
// dropped, so the width has to fit the value.
QByteArray bigEndian(std::uint64_t value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// The size counts the eight header bytes too, so an eight-byte body gives 16. The type has to be
// exactly four characters, or the body starts in the wrong place.
QByteArray box(const char* type, const QByteArray& body) { return bigEndian(8 + body.size(), 4) + type + body; }

// An item of an item locations box: its id, construction method (versions 1 and 2) and extents.
struct Item {
    std::uint32_t id;
    int method;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extents; // offset, length
};

QByteArray iloc(int version, int fieldSize, const std::vector<Item>& items) {
    QByteArray body = bigEndian(std::uint64_t(version) << 24, 4);
    // Each size takes half a byte: 4 gives 0x44 and 8 gives 0x88.
    body += char((fieldSize << 4) | fieldSize); // offset and length sizes
    body += char(0);                            // no base offsets or indices
    body += bigEndian(items.size(), version < 2 ? 2 : 4);
    for (const Item& item : items) {
        body += bigEndian(item.id, version < 2 ? 2 : 4);
        // Version 0 has no place for the method, so an item's method is lost there.
        if (version >= 1) body += bigEndian(std::uint64_t(item.method), 2);
        body += bigEndian(0, 2); // data reference: this file
        body += bigEndian(item.extents.size(), 2);
        for (const auto& [offset, length] : item.extents) body += bigEndian(offset, fieldSize) + bigEndian(length, fieldSize);
    }
    return box("iloc", body);
}

QByteArray meta(const QByteArray& children) { return box("meta", bigEndian(0, 4) + children); }

// The buffer lives only for this call, so the result must not depend on it afterwards.
std::optional<HeifItemData::Meta> keepingOnly(QByteArray file, const std::vector<std::uint32_t>& keep) {
    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    return HeifItemData::keepingOnly(device, keep);
}

} // namespace

TEST(HeifItemData, CutsTheDataOfTheItemsNotKeptAndNothingElse) {
    const QByteArray head = box("ftyp", "heicmif1");
    const QByteArray other = box("hdlr", QByteArray(20, 'x'));
    struct Case {
        const char* name;
        int version, fieldSize;
    };
    for (const Case& c : {Case{"version 0", 0, 4}, Case{"version 1", 1, 4}, Case{"version 2, 64-bit fields", 2, 8}}) {
        SCOPED_TRACE(c.name);
        // Item 2 is kept; item 3 lies in the metadata box (method 1) in versions that can say so.
        const std::vector<Item> items{{1, 0, {{900, 5000}, {6000, 70}}}, {2, 0, {{7000, 300}}}, {3, 1, {{0, 12}}}};
        const QByteArray original = meta(other + iloc(c.version, c.fieldSize, items) + box("iinf", "yy"));
        const auto cut = keepingOnly(head + original + box("mdat", QByteArray(64, 'd')), {2});
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->start, head.size());
        // Offsets stay and each extent is cut by itself: 5000 and 70 both become 1. Item 3 keeps
        // its 12 only where its method could be written; in version 0 it looks like data elsewhere
        // in the file and is cut too.
        const std::vector<Item> expected{{1, 0, {{900, 1}, {6000, 1}}}, {2, 0, {{7000, 300}}},
                                         {3, 1, {{0, c.version >= 1 ? 12u : 1u}}}};
        EXPECT_EQ(cut->bytes, meta(other + iloc(c.version, c.fieldSize, expected) + box("iinf", "yy")));
    }
}

TEST(HeifItemData, KeepsWhatAKeptItemIsMadeOf) {
    // Item 2 a grid of tile 4, which has alpha item 5; item 6 the thumbnail of item 2 and 1 its Exif block.
    const auto references = [](int version) {
        // Ids in references are two bytes wide in version 0 and four in version 1, whatever width
        // the item locations use.
        const int id = version == 0 ? 2 : 4;
        const auto reference = [&](const char* type, std::uint32_t from, std::vector<std::uint32_t> to) {
            QByteArray body = bigEndian(from, id) + bigEndian(to.size(), 2);
            for (std::uint32_t t : to) body += bigEndian(t, id);
            return box(type, body);
        };
        return box("iref", bigEndian(std::uint64_t(version) << 24, 4) + reference("dimg", 2, {4}) +
                               reference("auxl", 5, {4}) + reference("thmb", 6, {2}) + reference("cdsc", 1, {2}));
    };
    std::vector<Item> items;
    for (std::uint32_t id = 1; id <= 6; ++id) items.push_back({id, 0, {{100 * id, 50}}});
    for (int version : {0, 1}) {
        SCOPED_TRACE(version);
        const auto cut = keepingOnly(meta(iloc(1, 4, items) + references(version)), {2});
        ASSERT_TRUE(cut);
        // Keeping 2 brings in 4 through dimg, then 5 through the auxl pointing at 4, a reference
        // followed backwards. The thumbnail and the Exif block also point at 2 but are cut, as is
        // item 3, which has no references.
        std::vector<Item> expected = items;
        for (Item& item : expected)
            if (item.id == 1 || item.id == 3 || item.id == 6) item.extents[0].second = 1;
        EXPECT_EQ(cut->bytes, meta(iloc(1, 4, expected) + references(version)));
    }
}

TEST(HeifItemData, AFileItCannotReadIsLeftAlone) {
    const QByteArray head = box("ftyp", "heicmif1");
    const QByteArray items = iloc(1, 4, {{1, 0, {{100, 50}}}});
    // The indexes patched below count from the start of the box: 8 is the version, 12 the two
    // field sizes, 14 and 15 the item count.
    QByteArray moreItems = items;
    moreItems[15] = char(2); // two items said, one there
    QByteArray unknownVersion = items;
    unknownVersion[8] = char(3);
    QByteArray oddFields = items;
    oddFields[12] = char(0x34); // three-byte offsets
    QByteArray tooLarge = box("meta", bigEndian(0, 4) + items);
    // The box takes 44 bytes and now claims 84, while the file ends after the 44.
    tooLarge[3] = char(tooLarge[3] + 40); // runs past the end of the file
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"empty", {}},
        {"a partial header", QByteArray("\0\0\0", 3)},
        {"no metadata box", head + box("mdat", "zz")},
        {"a box smaller than its header", QByteArray("\0\0\0\4meta", 8) + items},
        {"metadata past the end of the file", head + tooLarge},
        {"no item locations", head + meta(box("hdlr", "x"))},
        {"item locations larger than their box", head + box("meta", bigEndian(0, 4) + items.left(items.size() - 2))},
        {"fewer items than said", head + meta(moreItems)},
        {"references cut short", head + meta(items + box("iref", bigEndian(0, 4) + box("dimg", bigEndian(2, 2) +
                                                                                              bigEndian(3, 2) + bigEndian(4, 2))))},
        {"references of an unknown version", head + meta(items + box("iref", bigEndian(std::uint64_t(2) << 24, 4)))},
        {"an unknown version", head + meta(unknownVersion)},
        {"fields of an odd size", head + meta(oddFields)},
        {"a JPEG", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + QByteArray(40, '\0')},
    };
    for (const auto& c : cases) EXPECT_FALSE(keepingOnly(c.file, {})) << c.name;
}

TEST(HeifItemData, CutOrDamagedFilesGiveNoneOrABoxWithinThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.heic");
    HeifCodec::WriteOptions options;
    options.thumbnail = lumivale::testing::constantImage(32, 32, 0.5f, 0.5f, 0.5f);
    options.thumbnailBands = 2;
    ASSERT_TRUE(HeifCodec::write(path, lumivale::testing::constantImage(64, 64, 0.5f, 0.5f, 0.5f), options));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const auto intact = keepingOnly(whole, {});
    ASSERT_TRUE(intact);
    const qint64 metaEnd = intact->start + intact->bytes.size();
    for (qint64 length = 0; length <= whole.size(); ++length) {
        // Only the metadata box matters: one byte short of its end gives nothing, and beyond it
        // the picture data may be missing in part or whole.
        const auto cut = keepingOnly(whole.left(length), {});
        EXPECT_EQ(bool(cut), length >= metaEnd) << length;
    }
    // Every byte of the metadata box changed in turn: whatever comes back lies within the file.
    for (qint64 at = intact->start; at < metaEnd; ++at) {
        // A fresh copy keeps the damage to one byte, and XOR with a nonzero value makes sure that
        // byte changes.
        QByteArray damaged = whole;
        damaged[qsizetype(at)] = char(damaged[qsizetype(at)] ^ 0x5A);
        if (const auto cut = keepingOnly(damaged, {1, 2})) {
            EXPECT_LE(cut->start + cut->bytes.size(), damaged.size()) << at;
        }
    }
}

TEST(HeifItemData, LibheifStillReadsAFileWithoutItsData) {
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.heic"), cut = dir.filePath("cut.heic");
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    options.thumbnail = lumivale::testing::constantImage(160, 100, 0.3f, 0.5f, 0.7f);
    options.thumbnailBands = 4;
    options.bands = 2;
    ASSERT_TRUE(HeifCodec::write(path, lumivale::testing::constantImage(320, 200, 0.3f, 0.5f, 0.7f), options));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto headers = HeifItemData::keepingOnly(file, {});
    ASSERT_TRUE(headers);
    // Reading the headers moved the file position, and readAll starts from wherever it stands.
    file.seek(0);
    QByteArray bytes = file.readAll();
    // The new box is as long as the old one, so the data behind it does not move and the offsets
    // in the item locations still hold.
    bytes.replace(int(headers->start), int(headers->bytes.size()), headers->bytes);
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    // The headers still tell the picture; its pixels are gone.
    const auto info = HeifCodec::readStackedInfo(cut);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320);
    EXPECT_EQ(info->height, 200);
    EXPECT_FALSE(HeifCodec::decode(cut));
    // The original still decodes, which pins the failure above on the shortened lengths.
    EXPECT_TRUE(HeifCodec::decode(path));
}
