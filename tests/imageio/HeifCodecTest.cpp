/*
 * Exercises the HEIF reader and writer on whole pictures, reduced decodes, thumbnails, and
 * pictures or thumbnails stored as separate tiles. Most tests write a file into a temporary
 * directory and read it back by several routes that must agree: libheif's own RGB conversion, a
 * plain decode, a stacked decode, a decode of one part, or a decode held to one thread. Where two
 * routes read the same coded data the floats must match bit for bit; where the coding differs, a
 * small tolerance in sRGB-encoded values applies. Truncated and scrambled files may give no image,
 * but an image that does come back must have the promised size.
 */
#include "fixtures/FixtureImages.h"
#include "fixtures/ImageChecks.h"
#include "imageio/ColorProfile.h"
#include "imageio/HeifCodec.h"
#include "imageio/HevcDecoder.h"
#include "render/Thumbnailer.h"
#include "support/TestImages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace lumivale;
using namespace lumivale::fixtures;

namespace {

// The file decoded by libheif's own conversion to interleaved RGB, then imported as the decoder did
// before it converted the planes itself: the reference our conversion must match.
Image libheifReference(const QString& path, const QByteArray& icc) {
    HeifCodec::prepare();
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* decoded = nullptr;
    Image image;
    // Each step runs only if the one before it succeeded, and any failure leaves the image empty.
    // The pointers that were never filled stay null, which the checks before the releases rely on.
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok &&
        heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RRGGBB_LE, nullptr).code ==
            heif_error_Ok) {
        int stride = 0;
        // Rows may be padded, so they are reached through the stride and not through w * 6.
        const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(decoded, heif_channel_interleaved);
        const int h = heif_image_get_height(decoded, heif_channel_interleaved);
        const int bits = heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved);
        std::vector<std::uint16_t> wide(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < w * 3; ++i) {
                // The samples arrive as little-endian byte pairs; putting them together by hand
                // works on any machine.
                const unsigned v = unsigned(plane[std::size_t(stride) * y + i * 2]) |
                                   (unsigned(plane[std::size_t(stride) * y + i * 2 + 1]) << 8);
                // Stretches the codes to the full 16-bit range: at 10 bits the divisor is 1023, so
                // 1023 becomes 65535 and 1 becomes 64.
                wide[std::size_t(y) * w * 3 + i] = std::uint16_t(std::lround(v * 65535.0 / ((1 << bits) - 1)));
            }
        // The packed copy has no padding, so its stride is three samples of two bytes, w * 6.
        image = ColorProfile::importPixels(wide.data(), w, h, std::size_t(w) * 6, 3, ColorProfile::SampleType::uint16, icc);
    }
    if (decoded) heif_image_release(decoded);
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return image;
}

// Compares after sRGB encoding, so one limit means the same number of codes in shadows and
// highlights. Alpha is left out, and the images must be of equal size.
float largestEncodedDifference(const Image& a, const Image& b) {
    float worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(ColorProfile::linearToSrgb(a.pixel(x, y)[c]) -
                                                  ColorProfile::linearToSrgb(b.pixel(x, y)[c])));
    return worst;
}

} // namespace

TEST(HeifCodec, PlanesConvertAsLibheifConvertsThem) {
    QTemporaryDir dir;
    ExifFields turned;
    turned.orientation = 6;
    // The cases mix 8 and 10 bits, a turned picture, and files with and without an embedded
    // profile, as each takes the planes through a different conversion.
    struct Case {
        const char* name;
        ExifFields exif;
        QByteArray icc;
        int bits;
    } cases[] = {
        {"srgb8", {}, {}, 8},
        {"srgb10-turned", turned, {}, 10},
        {"wide-icc", {}, wideGamutProfile(), 8},
        {"p3-icc", {}, ColorProfile::displayP3Profile(), 10},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString("%1.heic").arg(c.name));
        ASSERT_TRUE(writeHEIC(path, 96, 64, c.exif, c.icc, c.bits)) << c.name;
        const auto ours = HeifCodec::decode(path);
        // The reference gets the profile from the test and not from the file, so an error in
        // reading the embedded one shows as a difference.
        const Image reference = libheifReference(path, c.icc);
        ASSERT_TRUE(ours) << c.name;
        ASSERT_EQ(ours->width(), reference.width()) << c.name;
        ASSERT_EQ(ours->height(), reference.height()) << c.name;
        // libheif rounds to whole codes; a code and a half of 8 bits is the most two conversions may differ.
        EXPECT_LT(largestEncodedDifference(*ours, reference), 1.5f / 255) << c.name;
    }
}

TEST(HeifCodec, ReducedDecodeShrinksByAWholeFactorAndKeepsColours) {
    QTemporaryDir dir;
    const QString path = dir.filePath("scene.heic");
    ASSERT_TRUE(writeHEIC(path, 640, 480, {}, wideGamutProfile()));
    struct Case {
        // The factor is the long side divided by the request, rounded down, so the result is never
        // smaller than asked unless the picture already is. For 100 that is 640 / 100 = 6, giving
        // 640 / 6 = 106 by 480 / 6 = 80. Zero, and requests of 640 or more, leave the full size.
        int reduceTo, width, height;
    } cases[] = {{0, 640, 480}, {640, 640, 480}, {1000, 640, 480}, {320, 320, 240}, {100, 106, 80}, {1, 640, 480}};
    for (const Case& c : cases) {
        const auto image = HeifCodec::decode(path, c.reduceTo);
        ASSERT_TRUE(image) << c.reduceTo;
        // A factor of 640 leaves one pixel across. The table's size for this row is not used, and
        // there are no corner regions left to compare.
        if (c.reduceTo == 1) {
            EXPECT_EQ(image->width(), 1);
            continue;
        }
        EXPECT_EQ(image->width(), c.width) << c.reduceTo;
        EXPECT_EQ(image->height(), c.height) << c.reduceTo;
        EXPECT_EQ(cornerRegions(*image), "red green blue grey") << c.reduceTo;
        EXPECT_LT(relativeError(colourAt(*image, topLeftU, topV), topLeftU, topV), 0.05f) << c.reduceTo;
    }
}

TEST(HeifCodec, AThumbnailGivenBesideThePictureLeavesThePictureThePrimaryImage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.heic");
    const Image picture = lumivale::testing::constantImage(320, 200, 0.5f, 0.5f, 0.5f);
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    // Half the picture's size but a darker grey, so the value read back tells which of the two
    // images was decoded.
    options.thumbnail = lumivale::testing::constantImage(160, 100, 0.25f, 0.25f, 0.25f);
    ASSERT_TRUE(HeifCodec::write(path, picture, options));
    const auto info = HeifCodec::readInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320);
    EXPECT_EQ(info->height, 200);
    const auto whole = HeifCodec::decode(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 320);
    EXPECT_NEAR(whole->pixel(100, 100)[1], 0.5f, 0.01f);
    const auto thumbnail = HeifCodec::decodeThumbnail(path, 160);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 160);
    EXPECT_EQ(thumbnail->height(), 100);
    EXPECT_NEAR(thumbnail->pixel(50, 50)[1], 0.25f, 0.01f); // the one given, not one scaled from the picture
}

TEST(HeifCodec, AThumbnailInBandsComesBackWholeTopToBottom) {
    QTemporaryDir dir;
    const QString banded = dir.filePath("banded.heic"), whole = dir.filePath("whole.heic");
    const Image picture = lumivale::testing::constantImage(320, 200, 0.5f, 0.5f, 0.5f);
    // Rows of different greys, so a band out of place shows.
    Image small = lumivale::testing::constantImage(160, 100, 0.1f, 0.1f, 0.1f);
    // The integer division y / 25 makes four steps, 0.1, 0.37, 0.63 and 0.9, one for each of the
    // four bands of 25 rows.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c) small.mutablePixel(x, y)[c] = 0.1f + 0.8f * float(y / 25) / 3;
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    options.thumbnail = small;
    options.thumbnailBands = 4;
    ASSERT_TRUE(HeifCodec::write(banded, picture, options));
    // The same thumbnail in one piece, for the check below that a file without bands is not taken
    // for one with them.
    options.thumbnailBands = 1;
    ASSERT_TRUE(HeifCodec::write(whole, picture, options));

    // The caller has to know the size of the assembled thumbnail; the checks below show that a
    // size one pixel off gives nothing.
    const auto bands = HeifCodec::decodeThumbnailBands(banded, 160, 100);
    ASSERT_TRUE(bands);
    ASSERT_EQ(bands->width(), 160);
    ASSERT_EQ(bands->height(), 100);
    // One row from inside each band, away from the steps, where lossy coding could blur the greys.
    for (int y : {5, 30, 55, 95})
        EXPECT_NEAR(bands->pixel(80, y)[1], small.pixel(80, y)[1], 0.02f) << "row " << y;
    const auto picked = HeifCodec::decode(banded);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->width(), 320); // the picture stays the primary image
    // A band is 160 x 25, so its long side alone would satisfy a request for 50. It must still be
    // turned down, or a strip would be shown as the picture.
    EXPECT_FALSE(HeifCodec::decodeThumbnail(banded, 50)); // no band passes for the whole thumbnail

    // Sizes that are not the bands', and a thumbnail in one piece, give none.
    EXPECT_FALSE(HeifCodec::decodeThumbnailBands(banded, 160, 99));
    EXPECT_FALSE(HeifCodec::decodeThumbnailBands(banded, 159, 100));
    EXPECT_FALSE(HeifCodec::decodeThumbnailBands(whole, 160, 100));
    EXPECT_FALSE(HeifCodec::decodeThumbnailBands(dir.filePath("missing.heic"), 160, 100));
}

TEST(HeifCodec, APictureInBandsComesBackAsTheWholeOneDoes) {
    // Rows and columns of changing colour, so a band out of place or a seam between bands shows.
    QTemporaryDir dir;
    Image picture = lumivale::testing::constantImage(256, 200, 0.5f, 0.5f, 0.5f);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            float* p = picture.mutablePixel(x, y);
            // Red follows the row and green the column, so a misplaced tile shows in either
            // direction. Blue alternates in squares of 8 pixels to give the coder some detail.
            p[0] = 0.05f + 0.9f * float(y) / 199;
            p[1] = 0.05f + 0.9f * float(x) / 255;
            p[2] = 0.3f + 0.2f * float((x / 8 + y / 8) % 2);
        }
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    options.quality = 92;
    options.displayP3 = true;
    options.quick = true;
    options.thumbnail = lumivale::testing::constantImage(128, 100, 0.4f, 0.4f, 0.4f);
    options.thumbnailBands = 2;
    const QString whole = dir.filePath("whole.heic"), banded = dir.filePath("banded.heic"),
                  tiled = dir.filePath("tiled.heic");
    ASSERT_TRUE(HeifCodec::write(whole, picture, options));
    // The options are changed step by step between writes, so the third file has both the 7 bands
    // and the 3 columns.
    options.bands = 7; // rows that do not divide evenly
    ASSERT_TRUE(HeifCodec::write(banded, picture, options));
    options.columns = 3; // nor columns: 64, 64 and 128 pixels
    ASSERT_TRUE(HeifCodec::write(tiled, picture, options));

    // The stacked reader reports the full size for all three layouts, so callers need not know how
    // a file was stored.
    for (const QString& path : {whole, banded, tiled}) {
        const auto info = HeifCodec::readStackedInfo(path);
        ASSERT_TRUE(info) << path.toStdString();
        EXPECT_EQ(info->width, 256);
        EXPECT_EQ(info->height, 200);
    }
    // 200 / 7 + 1 is 29, so the top band has at most 28 rows. A plain readInfo therefore does not
    // give the size of a banded picture.
    EXPECT_LT(HeifCodec::readInfo(banded)->height, 200 / 7 + 1); // the primary image is the top band
    const auto fromWhole = HeifCodec::decodeStacked(whole);
    ASSERT_TRUE(fromWhole);
    // For a file in one piece the stacked decode must be the plain decode, bit for bit.
    EXPECT_EQ(std::memcmp(fromWhole->data(), HeifCodec::decode(whole)->data(), fromWhole->floatCount() * sizeof(float)), 0);
    for (const QString& path : {banded, tiled}) {
        const auto stacked = HeifCodec::decodeStacked(path);
        ASSERT_TRUE(stacked) << path.toStdString();
        ASSERT_EQ(stacked->extent(), (Extent{0, 0, 256, 200}));
        // Tiles are coded apart from one another, so the lossy results differ a little: 0.03 is
        // between 7 and 8 codes of 255. A tile in the wrong place would exceed that by far.
        EXPECT_LT(largestEncodedDifference(*stacked, *fromWhole), 0.03f);
        EXPECT_LT(largestEncodedDifference(*stacked, picture), 0.03f);
        // The half-size copy still belongs to the picture.
        EXPECT_TRUE(HeifCodec::decodeThumbnailBands(path, 128, 100));
    }
    // Parts of it, within a tile or across bands and columns, come at their place as the whole picture
    // holds them; parts that are not all in the picture give none.
    for (const QString& path : {whole, banded, tiled}) {
        SCOPED_TRACE(path.toStdString());
        const auto all = HeifCodec::decodeStacked(path);
        ASSERT_TRUE(all);
        // The parts include the first row, the whole picture, its last pixel, an area from column
        // 70 to 169 that crosses the border at 128, and one row that fills exactly the middle
        // column.
        for (const Extent& wanted : {Extent{0, 0, 256, 1}, Extent{0, 25, 256, 60}, Extent{0, 171, 256, 29},
                                     Extent{0, 0, 256, 200}, Extent{70, 40, 100, 90}, Extent{130, 180, 126, 20},
                                     Extent{255, 199, 1, 1}, Extent{64, 30, 64, 1}}) {
            const auto part = HeifCodec::decodeStacked(path, wanted);
            ASSERT_TRUE(part) << wanted.x << "," << wanted.y;
            // The part keeps its origin in the whole picture, so its extent equals the request and
            // does not start at 0, 0.
            ASSERT_EQ(part->extent(), wanted);
            for (int y = 0; y < wanted.height; ++y)
                ASSERT_EQ(std::memcmp(part->row(y), all->pixel(wanted.x, wanted.y + y), part->floatsPerRow() * sizeof(float)), 0)
                    << wanted.x << "," << wanted.y << " row " << y;
        }
        // Each breaks one rule: 190 + 20 runs past row 200, 200 + 57 is one column too many, two
        // start at -1, and one has no width. Such requests are refused, not clipped.
        for (const Extent& outside : {Extent{0, 190, 256, 20}, Extent{0, -1, 256, 5}, Extent{5, 5, 0, 5},
                                      Extent{200, 0, 57, 10}, Extent{-1, 0, 10, 10}})
            EXPECT_FALSE(HeifCodec::decodeStacked(path, outside)) << outside.x << "," << outside.y;
    }

    // Cut short, the file gives none or the whole picture, and nothing reads out of bounds.
    for (const QString& path : {banded, tiled}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // The first cut loses much of the file, the second just its last 16 bytes, so the failure
        // comes at different stages of reading.
        for (const qsizetype keep : {bytes.size() / 2, bytes.size() - 16}) {
            const QString damaged = dir.filePath("damaged.heic");
            QFile out(damaged);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bytes.left(keep));
            out.close();
            // No image is an acceptable answer. If there is one, it must have the full extent, so
            // a caller never gets a shortened picture.
            if (const auto image = HeifCodec::decodeStacked(damaged)) {
                EXPECT_EQ(image->extent(), (Extent{0, 0, 256, 200})) << keep;
            }
            if (const auto image = HeifCodec::decodeStacked(damaged, {100, 100, 50, 50})) {
                EXPECT_EQ(image->extent(), (Extent{100, 100, 50, 50})) << keep;
            }
        }
    }
    EXPECT_FALSE(HeifCodec::decodeStacked(dir.filePath("missing.heic")));
    EXPECT_FALSE(HeifCodec::readStackedInfo(dir.filePath("missing.heic")));
}

TEST(HeifCodec, APictureDecodesAlikeOnOneCoreAndOnMany) {
    // Noise in every row, written as the denoised cache writes: the rows decoded side by side depend on
    // the ones above them, and a slip between them would show as a difference.
    QTemporaryDir dir;
    const QString path = dir.filePath("noisy.heic");
    Image picture = lumivale::testing::constantImage(704, 520, 0.5f, 0.5f, 0.5f);
    // A fixed seed makes the same noise in every run. The unsigned arithmetic wraps by definition,
    // and only the top 8 bits are used, since the low bits of such a generator repeat quickly.
    std::uint32_t seed = 7;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                // A ramp of 0.6 plus noise of 0.1 on a base of 0.2: x + y stays below 1224, so the
                // values lie between 0.2 and 0.9 and nothing clips.
                picture.mutablePixel(x, y)[c] = 0.2f + 0.6f * float(x + y) / 1224 + 0.1f * float(seed >> 24) / 255;
            }
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    options.quality = 92;
    options.displayP3 = true;
    options.quick = true;
    ASSERT_TRUE(HeifCodec::write(path, picture, options));

    // Declared outside the block so that the result outlives the thread limit.
    std::optional<Image> single;
    {
        // The limit lasts as long as this object. The block ends it before the second decode,
        // which would otherwise run on one thread too and prove nothing.
        const HevcDecoder::ThreadLimit oneCore(1);
        single = HeifCodec::decode(path);
    }
    const auto many = HeifCodec::decode(path);
    ASSERT_TRUE(single);
    ASSERT_TRUE(many);
    ASSERT_EQ(many->extent(), single->extent());
    // Threads may change the order of the work but not its result, so no tolerance is given.
    EXPECT_EQ(std::memcmp(many->data(), single->data(), many->floatCount() * sizeof(float)), 0);
    double off = 0; // and it is the picture written, give or take the lossy coding of its noise
    // The mean error of green is used because single noisy pixels may be well off after lossy
    // coding. It also catches two decodes that agree with each other but are both wrong.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) off += std::fabs(many->pixel(x, y)[1] - picture.pixel(x, y)[1]);
    EXPECT_LT(off / (picture.width() * picture.height()), 0.01);

    // Cut short or with its coded picture overwritten, the file gives none or some picture, and nothing
    // reads or writes out of bounds (the sanitized build watches).
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    struct Damage {
        const char* name;
        QByteArray bytes;
    };
    QByteArray scrambled = bytes;
    // Flips bits in every seventh byte after the first third and leaves the length as it was, so
    // reading can get further than in the shortened files.
    for (qsizetype i = scrambled.size() / 3; i < scrambled.size(); i += 7) scrambled[i] = char(scrambled[i] ^ 0x5a);
    const Damage damages[] = {{"half", bytes.left(bytes.size() / 2)},
                              {"all but the last bytes", bytes.left(bytes.size() - 16)},
                              {"scrambled", scrambled}};
    for (const Damage& d : damages) {
        const QString damaged = dir.filePath("damaged.heic");
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(d.bytes);
        out.close();
        const auto image = HeifCodec::decode(damaged);
        // Scrambled data may still decode, with wrong colours; only the width is held to what was
        // written.
        if (image) {
            EXPECT_EQ(image->width(), 704) << d.name;
        }
    }
}

TEST(HeifCodec, ThumbnailItemServesOnlyWhenLargeEnough) {
    QTemporaryDir dir;
    const QString path = dir.filePath("phone.heic"), bare = dir.filePath("bare.heic");
    ExifFields turned;
    turned.orientation = 6;
    // Stored as 800 x 600 with a thumbnail whose long side is 200, and tagged as turned. The
    // second file has no thumbnail at all.
    ASSERT_TRUE(writeHEIC(path, 800, 600, turned, {}, 8, 200));
    ASSERT_TRUE(writeHEIC(bare, 800, 600));
    const auto thumbnail = HeifCodec::decodeThumbnail(path, 150);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(std::max(thumbnail->width(), thumbnail->height()), 200);
    EXPECT_GT(thumbnail->height(), thumbnail->width()); // turned as the picture is
    EXPECT_EQ(cornerRegions(*thumbnail), "red green blue grey");
    // The request is a minimum: 150 is served by the thumbnail of 200 as it is, while 201 is one
    // more than it has, so nothing is returned and nothing is enlarged.
    EXPECT_FALSE(HeifCodec::decodeThumbnail(path, 201));
    // Even a tiny request finds nothing here, because the function does not fall back to scaling
    // the picture.
    EXPECT_FALSE(HeifCodec::decodeThumbnail(bare, 10));

    // The thumbnail cache's way in: the thumbnail where it is large enough, the picture where not, and
    // the picture whenever the caller asks for it.
    for (int maximum : {120, 480}) {
        for (bool always : {false, true}) {
            const auto image = Thumbnailer::downsampledImage(path, maximum, always);
            ASSERT_TRUE(image) << maximum;
            // Whichever source is used, the result has exactly the requested long side. Upright
            // the picture is 600 x 800, so the width is three quarters of the height: 90 for 120
            // and 360 for 480.
            EXPECT_EQ(image->height(), maximum) << maximum << always;
            EXPECT_EQ(image->width(), maximum * 3 / 4) << maximum << always;
            EXPECT_EQ(cornerRegions(*image), "red green blue grey") << maximum << always;
        }
    }
}
