// Files made to break the readers (fuzzing finds, bombs, hangs) and real-world damage: each must be refused
// or read sanely, never crash, hang or allocate without bound.
#include "fixtures/FixtureImages.h"
#include "fixtures/ImageChecks.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/BitmapDecoder.h"
#include "imageio/Exiv2Support.h"
#include "imageio/ImageProperties.h"
#include "imageio/LensOpcodes.h"
#include "imageio/PngCodec.h"
#include "imageio/RawDecoder.h"
#include "imageio/RawFile.h"
#include "imageio/RawProbe.h"
#include "imageio/TiffCodec.h"
#include "support/TestFiles.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

using namespace lumivale;
using namespace lumivale::fixtures;
using lumivale::testing::readFile;
using lumivale::testing::writeFile;

namespace {

QByteArray hostile(const char* name) {
    // The samples are found beside this source file through __FILE__, so the source tree has to be
    // in place when the tests run.
    return readFile(QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("hostile/") + name));
}

QByteArray bigEndian32(std::uint32_t v) {
    QByteArray b;
    for (int i = 3; i >= 0; --i) b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// One WarpRectilinear (id 1) or FixVignetteRadial (id 3) opcode with these parameters and centre, in the
// big-endian form a DNG stores.
QByteArray opcodeList(std::uint32_t id, std::initializer_list<double> coefficients, double cx, double cy) {
    // The parameters are written first because their byte count goes in front of them: a warp
    // takes 4 + 6 * 8 + 16 = 68 bytes, a vignette 5 * 8 + 16 = 56.
    QByteArray params;
    {
        QDataStream out(&params, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::BigEndian);
        out.setFloatingPointPrecision(QDataStream::DoublePrecision);
        // Only the warp starts with a count of its coefficient sets, here one that serves all
        // colour planes.
        if (id == 1) out << quint32(1);
        for (double c : coefficients) out << c;
        out << cx << cy;
    }
    return bigEndian32(1) + bigEndian32(id) + bigEndian32(0x01030000) + bigEndian32(0) +
           bigEndian32(std::uint32_t(params.size())) + params;
}

std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // Without the cast a char above 0x7F could be sign-extended and disturb the upper 24 bits.
        crc ^= std::uint8_t(ch);
        // The bracket is all ones when the lowest bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    // The checksum covers type and data while the length counts the data alone, so an empty IEND
    // has length 0 and still a checksum.
    const QByteArray body = QByteArray(type, 4) + data;
    return bigEndian32(std::uint32_t(data.size())) + body + bigEndian32(crc32(body));
}

// A PNG whose header claims width x height 16-bit RGBA, padded with a private chunk of `padding` bytes
// but with almost no image data: as the fuzzer's bombs are built.
QByteArray pngClaiming(std::uint32_t width, std::uint32_t height, int padding) {
    QByteArray ihdr = bigEndian32(width) + bigEndian32(height);
    ihdr += char(16);
    ihdr += char(6);
    ihdr += QByteArray(3, '\0');
    // The checksums are right, so a reader has to refuse the file for its claimed size and not for
    // a damaged chunk.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("prVt", QByteArray(padding, '\0')) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", {});
}

void put16(QByteArray& b, std::uint16_t v) {
    b += char(v & 0xFF);
    b += char(v >> 8);
}

void put32(QByteArray& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
}

// A 20000 x 20000 deflate-compressed RGB TIFF whose one strip holds 140 bytes, padded to a plausible file
// size: it would decode to 1.2 GB of samples.
QByteArray tiffBomb() {
    QByteArray b("II*\0", 4);
    put32(b, 8);
    // Has to match the number of entry calls below, as the offsets of everything behind the
    // directory are worked out from it.
    const std::uint16_t n = 10;
    put16(b, n);
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        put16(b, tag);
        put16(b, type);
        put32(b, count);
        put32(b, value);
    };
    // Header 8, entry count 2, ten entries of 12 and the next-directory offset 4 put the bit
    // depths at 134. Three depths of two bytes follow, so the strip starts at 140.
    const std::uint32_t bitsAt = 8 + 2 + 12 * n + 4, stripAt = bitsAt + 6;
    entry(256, 4, 1, 20000);
    entry(257, 4, 1, 20000);
    // Three 16-bit depths do not fit the four-byte value field, so the entry holds their offset.
    // The single values of the other entries are stored in place.
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 8);
    entry(262, 3, 1, 2);
    entry(273, 4, 1, stripAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, 20000);
    entry(279, 4, 1, 140);
    entry(284, 3, 1, 1);
    // Zero ends the chain of directories.
    put32(b, 0);
    for (int i = 0; i < 3; ++i) put16(b, 8);
    b += QByteArray("\x78\x9c", 2);
    b += QByteArray(97700 - b.size(), '\0');
    return b;
}

} // namespace

TEST(HostileFiles, LensOpcodesWithCentresOffTheImageOrAbsurdCoefficientsAreRefused) {
    EXPECT_FALSE(LensOpcodes::parse(hostile("lensopcodes-nan-cast")));
    const struct {
        const char* what;
        QByteArray list;
    } cases[] = {
        {"warp centre 1e308", opcodeList(1, {1, 0, 0, 0, 0, 0}, 0.5, 1e308)},
        {"warp centre below 0", opcodeList(1, {1, 0, 0, 0, 0, 0}, -0.2, 0.5)},
        {"warp k1 1e300", opcodeList(1, {1, 1e300, 0, 0, 0, 0}, 0.5, 0.5)},
        {"warp tangential 1e30", opcodeList(1, {1, 0, 0, 0, 1e30, 0}, 0.5, 0.5)},
        {"vignette centre 2", opcodeList(3, {0.1, 0, 0, 0, 0}, 2, 0.5)},
        {"vignette k0 -1e200", opcodeList(3, {-1e200, 0, 0, 0, 0}, 0.5, 0.5)},
    };
    for (const auto& c : cases) EXPECT_FALSE(LensOpcodes::parse(c.list)) << c.what;
    // Ordinary values have to pass, or a parser that refused everything would satisfy the cases
    // above.
    EXPECT_TRUE(LensOpcodes::parse(opcodeList(1, {1, -0.05, 0, 0, 0, 0}, 0.5, 0.5)));
    // A centre exactly in a corner is still on the image: 0 and 1 belong to the range, -0.2 and 2
    // do not.
    EXPECT_TRUE(LensOpcodes::parse(opcodeList(3, {0.4, 0, 0, 0, 0}, 0, 1)));
}

TEST(HostileFiles, WarpSamplesThatAreNoNumbersReadTheEdge) {
    Image image(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            float* p = image.mutablePixel(x, y);
            p[0] = p[1] = p[2] = 0.5f;
            p[3] = 1;
        }
    for (double centre : {1e308, -1e308}) {
        // The corrections are filled in by hand because parse refuses such centres; apply has to
        // cope with them by itself.
        LensOpcodes::Corrections k;
        k.warp = true;
        k.radial[1] = 5;
        k.warpCentre[0] = centre; // sample positions become infinite or NaN
        const Image out = LensOpcodes::apply(image, k);
        ASSERT_EQ(out.width(), 40);
        // The picture is a flat 0.5, so any pixel taken from its edge gives 0.5, while a NaN or a
        // read outside the image would most likely show.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) EXPECT_FLOAT_EQ(out.pixel(x, y)[0], 0.5f);
    }
}

TEST(HostileFiles, DngWithAHugeLensCentreDecodesWithoutItsCorrections) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "huge-centre.dng", hostile("dng-lens-huge-centre.dng"));
    // Refusing the file is also allowed. If it opens, the picture must render and the lens
    // correction must be reported as unsupported.
    if (const auto decoder = RawDecoder::open(path)) {
        EXPECT_FALSE(decoder->isLensCorrectionSupported());
        EXPECT_TRUE(decoder->render(decoder->defaults()));
    }
}

TEST(HostileFiles, PngRowsTooLongForAnIntFailCleanly) {
    // 300 million columns of 16-bit RGBA: 2.4 GB a row.
    const QByteArray png = pngClaiming(300'000'000, 1, 40000);
    // 300,000,000 * 4 channels * 2 bytes is 2,400,000,000, above the 2,147,483,647 a 32-bit int
    // can hold. Info, full decode and reduced decode are tried separately, so none of them may
    // rely on another's check.
    EXPECT_FALSE(PngCodec::readInfo(png));
    EXPECT_FALSE(PngCodec::decode(png));
    QTemporaryDir dir;
    const QString path = writeFile(dir, "wide.png", png);
    EXPECT_FALSE(BitmapDecoder::probe(path));
    EXPECT_FALSE(BitmapDecoder::decode(path));
    EXPECT_FALSE(BitmapDecoder::decode(path, 480));
}

TEST(HostileFiles, BombsAreMeasuredAgainstTheirCompressedData) {
    QTemporaryDir dir;
    // 50 KB asking for 3.2 GB: the bytes are padding, the image data nearly nothing.
    const QByteArray png = pngClaiming(20000, 20000, 50000);
    // The size of the file is no excuse: 20000 * 20000 * 8 bytes is set against the few bytes in
    // IDAT, and the private chunk must not count.
    EXPECT_FALSE(PngCodec::readInfo(png));
    EXPECT_FALSE(PngCodec::decode(png));
    EXPECT_FALSE(BitmapDecoder::decode(writeFile(dir, "bomb.png", png), 480));
    const QString tif = writeFile(dir, "bomb.tif", tiffBomb());
    EXPECT_FALSE(TiffCodec::readInfo(tif));
    EXPECT_FALSE(TiffCodec::decode(tif));
    // The same bytes once more from memory, without a file behind them.
    EXPECT_FALSE(TiffCodec::decode(tiffBomb()));
    EXPECT_FALSE(BitmapDecoder::decode(tif, 480));
    // Honest files of every depth still pass.
    ASSERT_TRUE(writePNG(dir.filePath("flat.png"), 900, 600, 16));
    EXPECT_TRUE(PngCodec::readInfo(readFile(dir.filePath("flat.png"))));
    ASSERT_TRUE(writeTIFF(dir.filePath("flat.tif"), 900, 600, SampleDepth::float32));
    EXPECT_TRUE(TiffCodec::readInfo(dir.filePath("flat.tif")));
}

TEST(HostileFiles, LargePicturesAreReducedInBandsToTheSameResult) {
    QTemporaryDir dir;
    ASSERT_TRUE(writePNG(dir.filePath("big.png"), 2400, 1600, 16));
    ASSERT_TRUE(writeTIFF(dir.filePath("big.tif"), 2400, 1600, SampleDepth::uint8));
    for (const QString name : {"big.png", "big.tif"}) {
        const auto reduced = BitmapDecoder::decode(dir.filePath(name), 300);
        ASSERT_TRUE(reduced) << name.toStdString();
        EXPECT_EQ(reduced->width(), 300);
        EXPECT_EQ(reduced->height(), 200);
        // The names are listed in a fixed order, so a band that is lost or put in the wrong place
        // shows up here.
        EXPECT_EQ(cornerRegions(*reduced), "red green blue grey") << name.toStdString();
        const auto whole = BitmapDecoder::decode(dir.filePath(name));
        ASSERT_TRUE(whole);
        // The reference result decodes the whole picture first and shrinks it afterwards; both
        // ways have to agree within 0.01 per channel.
        const Image fitted = BitmapDecoder::fitWithin(*whole, 300);
        for (const auto& [u, v] : {std::pair{topLeftU, topV}, {rightU, topV}, {topLeftU, bottomV}, {rightU, bottomV}}) {
            const auto a = colourAt(*reduced, u, v), b = colourAt(fitted, u, v);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], 0.01) << name.toStdString();
        }
    }
}

TEST(HostileFiles, GpsTimeStampsOutOfRangeAreLeftOut) {
    QTemporaryDir dir;
    const QVariantMap p = readImageProperties(writeFile(dir, "gps.jpg", hostile("jpeg-gps-timestamp.jpg")));
    // A bad time stamp must not cost the rest of the properties.
    EXPECT_EQ(p.value("PixelWidth").toInt(), 48);
    const QVariantMap gps = p.value("{GPS}").toMap();
    if (gps.contains("TimeStamp")) {
        const QString stamp = gps.value("TimeStamp").toString();
        // Hours end at 23 and minutes at 59. The seconds may start with a 6, which lets a leap
        // second through.
        EXPECT_TRUE(QRegularExpression("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-6][0-9]\\.[0-9][0-9]$").match(stamp).hasMatch())
            << stamp.toStdString();
    }
    for (const QVariant& v : gps) {
        // Only doubles can be infinite or NaN; the texts in the dictionary are passed over.
        if (v.typeId() == QMetaType::Double) {
            EXPECT_TRUE(std::isfinite(v.toDouble()));
        }
    }
}

TEST(HostileFiles, LibRawThatNeverReturnsIsAbandonedAndTheFileIsUnreadable) {
    QTemporaryDir dir;
    // The deadline is not tied to an object, so the old one is kept for the last line to put back.
    const auto before = RawProbe::deadline();
    RawProbe::setDeadline(std::chrono::milliseconds(1500));
    const QByteArray hang = hostile("raw-libraw-phaseone-hang");
    // With other content the file might be refused without ever hanging, and the test would show
    // nothing.
    ASSERT_EQ(hang.size(), 64);
    const QString iiq = writeFile(dir, "hang.iiq", hang);
    const auto start = std::chrono::steady_clock::now();
    RawFile file;
    EXPECT_FALSE(file.open(iiq));
    EXPECT_FALSE(RawDecoder::open(iiq));
    readImageProperties(iiq);
    // Each of the three reads may wait out the 1.5 s deadline; 30 s leaves ample room for a slow
    // machine and still catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Files that are not named as RAWs never reach LibRaw at all.
    const QString tif = writeFile(dir, "hang.tif", hang);
    EXPECT_TRUE(readImageProperties(tif).isEmpty());
    RawProbe::setDeadline(before);
}

TEST(HostileFiles, RawDataRunningPastTheEndIsRefusedBeforeUnpacking) {
    QTemporaryDir dir;
    // Directories first, sensor data behind them, the file cut in the middle of it.
    DngOptions o;
    o.dataLast = true;
    const QString whole = dir.filePath("whole.dng");
    ASSERT_TRUE(writeDNG(whole, o));
    // The whole file has to open first, so that the refusal below can be put down to the missing
    // 240,000 bytes.
    ASSERT_TRUE(RawDecoder::open(whole));
    QByteArray bytes = readFile(whole);
    const QString cut = writeFile(dir, "cut.dng", bytes.left(bytes.size() - 600 * 400));
    EXPECT_FALSE(RawDecoder::open(cut));
    RawFile file;
    EXPECT_TRUE(file.open(cut)); // its metadata still reads
    // Opening reads the metadata only, so the missing sensor data has to be caught here.
    EXPECT_FALSE(file.unpack());
    // All the pixels there, but strip byte counts claiming more than the file holds.
    DngOptions claims;
    claims.extraStripBytes = 4096;
    const QString path = dir.filePath("claims.dng");
    ASSERT_TRUE(writeDNG(path, claims));
    EXPECT_FALSE(RawDecoder::open(path));
}

TEST(HostileFiles, ALensIsNeverGuessedFromALensId) {
    QTemporaryDir dir;
    const QString path = dir.filePath("canon.jpg");
    ExifFields exif;
    exif.make = "Canon";
    exif.model = "Canon EOS 5D";
    ASSERT_TRUE(writeJPEG(path, 64, 48, exif));
    {
        Exiv2Support::prepare();
        auto image = Exiv2::ImageFactory::open(Exiv2Support::localPath(path));
        image->readMetadata();
        Exiv2::ExifData& data = image->exifData();
        data["Exif.CanonCs.LensType"] = std::uint16_t(1); // one id, several lenses
        data["Exif.CanonCs.Lens"] = "50 50 1";
        image->writeMetadata();
    }
    const QVariantMap p = readImageProperties(path);
    // A guessed name could turn up in either dictionary, so both are checked.
    EXPECT_FALSE(p.value("{Exif}").toMap().contains("LensModel"));
    EXPECT_FALSE(p.value("{ExifAux}").toMap().contains("LensModel"));
    // A file that names its lens keeps it.
    exif.lens = "EF50mm f/1.8 II";
    ASSERT_TRUE(writeJPEG(path, 64, 48, exif));
    EXPECT_EQ(readImageProperties(path).value("{Exif}").toMap().value("LensModel").toString(), "EF50mm f/1.8 II");
}

namespace {

// One record of a heap's table: ten bytes there, made of the tag, the value's size and its offset
// from the start of the heap.
struct CiffEntry {
    std::uint16_t tag;
    QByteArray value; // a sub-heap for directory tags
};

// A CIFF heap: the values, then the table of entries, then the table's offset.
QByteArray ciffHeap(const std::vector<CiffEntry>& entries) {
    QByteArray heap, table;
    put16(table, std::uint16_t(entries.size()));
    for (const CiffEntry& e : entries) {
        put16(table, e.tag);
        // The size is taken before padding, and the offset before the value is appended, so it
        // points at the value's first byte.
        put32(table, std::uint32_t(e.value.size()));
        put32(table, std::uint32_t(heap.size()));
        heap += e.value;
        // Padding keeps each value, and the table after them, at an even offset.
        if (heap.size() % 2) heap += '\0';
    }
    // A reader starts from the last four bytes. For one value of 20 bytes the table is at 20 and
    // takes 2 + 10, the offset follows at 32, and the heap is 36 bytes long.
    const auto tableAt = std::uint32_t(heap.size());
    heap += table;
    put32(heap, tableAt);
    return heap;
}

} // namespace

TEST(HostileFiles, ACanonCrwTellsTheExposureOfItsExposureRecord) {
    // A 5 s exposure: the shot-info record leaves the exposure time at zero, as cameras do for long
    // exposures, and Exiv2 turns that into 1 s; the exposure record holds the real one (Tv -2.32).
    QByteArray shotInfo;
    // Thirty values of two bytes make 60 bytes, the number the record starts with.
    for (int i = 0; i < 30; ++i) put16(shotInfo, i == 0 ? 60 : i == 21 ? 160 : 0);
    QByteArray exposureInfo;
    // Tv is minus the base-2 logarithm of the time: -log2(5) is -2.32, and 2 to the power 2.32
    // gives 5 s back.
    for (float v : {0.0f, float(-std::log2(5.0)), 5.0f}) {
        std::uint32_t bits;
        // The bits of the float are stored as they are; a conversion would turn -2.32 into a whole
        // number.
        std::memcpy(&bits, &v, 4);
        put32(exposureInfo, bits);
    }
    const QByteArray makeModel = QByteArray("Canon\0Canon EOS D60\0", 20);
    // Heaps are built from the innermost outwards, because an entry needs the finished size of its
    // value.
    const QByteArray exifInformation = ciffHeap({{0x102a, shotInfo}});
    const QByteArray shootingRecord = ciffHeap({{0x1818, exposureInfo}});
    const QByteArray cameraObject = ciffHeap({{0x080a, makeModel}});
    const QByteArray imageProps =
        ciffHeap({{0x300b, exifInformation}, {0x3002, shootingRecord}, {0x2807, cameraObject}});
    QByteArray crw("II", 2);
    // The root heap starts at byte 26. The fields written up to the padding take 18 bytes, so
    // eight zeros fill the gap.
    put32(crw, 26);
    crw += QByteArray("HEAPCCDR", 8);
    put32(crw, 0x00010002);
    crw += QByteArray(26 - crw.size(), '\0');
    // Nothing may follow the root heap, as its table is found from the end of the file.
    crw += ciffHeap({{0x300a, imageProps}});

    QTemporaryDir dir;
    const QVariantMap p = readImageProperties(writeFile(dir, "long.crw", crw));
    EXPECT_EQ(p.value("{TIFF}").toMap().value("Model").toString(), "Canon EOS D60");
    const QVariantMap exif = p.value("{Exif}").toMap();
    // Without the exposure record read (LibRaw refusing the file), no exposure time at all.
    if (exif.contains("ExposureTime")) {
        // The 1 s that Exiv2 makes of the zero would fail here.
        EXPECT_NEAR(exif.value("ExposureTime").toDouble(), 5.0, 0.05);
    }
    RawFile file;
    // The time is present exactly when LibRaw opens the file, so it cannot have come from Exiv2
    // alone.
    EXPECT_EQ(exif.contains("ExposureTime"), file.open(dir.filePath("long.crw")));
}
