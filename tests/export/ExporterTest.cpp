/*
 * Runs real exports in a temporary folder and reads the results back as pixels, properties or raw
 * bytes. A small JPEG written before each test is the usual source; exportPhoto writes to a path
 * the caller names, while exportToFolder picks a free name itself. The tests cover which
 * destinations count as the original, what each format stores, how names are chosen, and what
 * remains after a failure or a stop. The stop test also fixes the order of the steps: open,
 * render, resize, sharpen, watermark, then encode.
 */
#include "ExportFixtures.h"

#include "export/Exporter.h"
#include "imageio/BitmapDecoder.h"
#include "imageio/HeifCodec.h"
#include "imageio/ImageProperties.h"
#include "imageio/JpegCodec.h"
#include "imageio/PngCodec.h"
#include "imageio/TiffCodec.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <libheif/heif.h>
#include <unistd.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// GoogleTest builds a new fixture for each test, so every test gets its own folder, removed with
// the fixture. A failed assertion in SetUp keeps the test body from running.
struct ExporterTest : ::testing::Test {
    QTemporaryDir dir;
    QString original;
    void SetUp() override {
        ensureGuiApplication();
        original = dir.filePath("photo.jpg");
        ASSERT_TRUE(fixtures::writeJPEG(original, 60, 40));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

ExportSettings withFormat(ExportFormat format) {
    ExportSettings s;
    s.format = format;
    return s;
}

} // namespace

TEST_F(ExporterTest, RefusesEveryWayOfReachingTheOriginal) {
    // Kept to show at the end that none of the refused exports changed the file.
    const QByteArray before = fileBytes(original);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The link points at the folder itself, so linked/photo.jpg reaches the original by another
    // path.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path()).constData(), QFile::encodeName(path("linked")).constData()), 0);
    // A hard link has its own name and no link to resolve, so comparing paths can't expose it; the
    // identity of the file on disk has to be compared.
    ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(path("hard.jpg")).constData()), 0);
    // Both folder names read the same, but this one spells the last letter as e plus a combining
    // accent and the next as a single character. Only the second is created, so where the file
    // system keeps them apart the match has to come from normalising the text.
    const QString nfdFolder = dir.filePath(QString::fromUtf8("Cafe\xCC\x81"));
    const QString nfcFolder = dir.filePath(QString::fromUtf8("Caf\xC3\xA9"));
    ASSERT_TRUE(QDir().mkdir(nfcFolder));
    const QString nfcOriginal = nfcFolder + "/shot.jpg";
    ASSERT_TRUE(QFile::copy(original, nfcOriginal));

    // Besides links, rows cover a name differing only in case, a path with "..", and a source
    // carrying a "#copy-" ending, which still stands for the file before it.
    struct Case {
        QString destination, source;
    } cases[] = {
        {original, original},
        {path("PHOTO.JPG"), original},
        {path("sub/../photo.jpg"), original},
        {path("linked/photo.jpg"), original},
        {path("hard.jpg"), original},
        {original, original + "#copy-1A2B3C4D"},
        {nfdFolder + "/shot.jpg", nfcOriginal},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Exporter::isOriginal(c.destination, c.source)) << c.destination.toStdString();
        // exportPhoto must refuse by itself, without relying on the caller to ask isOriginal
        // first.
        try {
            Exporter::exportPhoto(c.source, EditRecipe(), ExportSettings(), c.destination);
            ADD_FAILURE() << "exported onto " << c.destination.toStdString();
        } catch (const ExportError& e) {
            EXPECT_EQ(e.errorCase(), ExportError::Case::wouldOverwriteOriginal);
        }
    }
    EXPECT_EQ(fileBytes(original), before);
    // A free name beside the original, or the same name in another folder, is no match.
    EXPECT_FALSE(Exporter::isOriginal(path("photo-2.jpg"), original));
    EXPECT_FALSE(Exporter::isOriginal(path("sub/photo.jpg"), original));
}

TEST_F(ExporterTest, EachFormatReadsBackUprightWithItsDepthProfileAndResolution) {
    const QString rotated = path("rotated.jpg");
    fixtures::ExifFields exif;
    // Orientation 6 means the stored 60 x 40 pixels are shown turned by a quarter. The export has
    // to turn the pixels themselves and then write orientation 1, or viewers would turn them
    // twice.
    exif.orientation = 6;
    ASSERT_TRUE(fixtures::writeJPEG(rotated, 60, 40, exif)); // upright 40 x 60
    struct Case {
        ExportFormat format;
        int bits;
    } cases[] = {{ExportFormat::jpeg, 8}, {ExportFormat::heic, 8}, {ExportFormat::tiff, 16},
                 {ExportFormat::png, 8}, {ExportFormat::png16, 16}};
    for (const Case& c : cases) {
        ExportSettings s = withFormat(c.format);
        s.resolution = 300;
        // Only png16 asks for wide colour, so one loop covers both profile names.
        s.wideColor = c.format == ExportFormat::png16;
        // png and png16 share the extension, so the later png16 export replaces out.png, and the
        // pHYs check after the loop reads the 16-bit file.
        const QString out = path("out." + ExportFormats::fileExtension(c.format));
        ASSERT_NO_THROW(Exporter::exportPhoto(rotated, EditRecipe(), s, out)) << int(c.format);
        const auto info = BitmapDecoder::probe(out);
        ASSERT_TRUE(info) << out.toStdString();
        EXPECT_EQ(info->uprightWidth(), 40);
        EXPECT_EQ(info->uprightHeight(), 60);
        EXPECT_EQ(info->orientation, 1);
        const QVariantMap properties = readImageProperties(out);
        EXPECT_EQ(properties.value("Depth").toInt(), c.bits) << int(c.format);
        if (c.format != ExportFormat::heic) {
            EXPECT_EQ(properties.value("DPIWidth").toInt(), 300) << int(c.format);
            EXPECT_EQ(properties.value("ProfileName").toString(), s.wideColor ? "Display P3" : "sRGB")
                << int(c.format);
        }
        const auto decoded = BitmapDecoder::decode(out);
        ASSERT_TRUE(decoded);
        // The top of the upright scene is red on the left.
        const float* topLeft = decoded->pixel(4, 6);
        // The margin of 0.2 between red and blue leaves room for the losses of JPEG and HEIC.
        EXPECT_GT(topLeft[0], topLeft[2] + 0.2f) << int(c.format);
    }
    const QByteArray png = fileBytes(path("out.png"));
    const qsizetype phys = png.indexOf("pHYs");
    ASSERT_GT(phys, 0);
    // The four bytes after the chunk name hold the horizontal pixels per metre, big-endian: 300 /
    // 0.0254 = 11811.02, stored as 11811.
    EXPECT_EQ(qFromBigEndian<quint32>(png.constData() + phys + 4), 11811u); // 300 per inch in metres
    const auto jpegInfo = JpegCodec::readInfo(fileBytes(path("out.jpg")));
    ASSERT_TRUE(jpegInfo);
    EXPECT_FALSE(jpegInfo->icc.isEmpty());
}

TEST_F(ExporterTest, QualityIsHeldWithinItsRangeAndIgnoredWithoutCompression) {
    // Comparing whole files works only while encoding is repeatable and the output name leaves no
    // trace in the bytes.
    const auto write = [&](ExportFormat format, double quality, const QString& name) {
        ExportSettings s = withFormat(format);
        s.quality = quality;
        Exporter::exportPhoto(original, EditRecipe(), s, path(name));
        return fileBytes(path(name));
    };
    // Quality 0 is raised to 0.05, and 1.5 is lowered to 1.
    EXPECT_EQ(write(ExportFormat::jpeg, 0, "a.jpg"), write(ExportFormat::jpeg, 0.05, "b.jpg"));
    EXPECT_EQ(write(ExportFormat::jpeg, 1.5, "c.jpg"), write(ExportFormat::jpeg, 1, "d.jpg"));
    // Shows that quality reaches the encoder at all; without this, an encoder that ignored it
    // would pass the two checks above.
    EXPECT_NE(write(ExportFormat::jpeg, 0.5, "e.jpg"), write(ExportFormat::jpeg, 1, "f.jpg"));
    EXPECT_EQ(write(ExportFormat::png, 0.1, "a.png"), write(ExportFormat::png, 1, "b.png"));
}

TEST_F(ExporterTest, ResizeSharpenAndFullSize) {
    const QString big = path("big.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(big, 300, 200));
    ExportSettings s;
    s.longEdge = 120;
    Exporter::exportPhoto(big, EditRecipe(), s, path("small.jpg"));
    auto info = BitmapDecoder::probe(path("small.jpg"));
    ASSERT_TRUE(info);
    // 120 / 300 = 0.4, and 200 x 0.4 = 80.
    EXPECT_EQ(info->width, 120);
    EXPECT_EQ(info->height, 80);
    s.longEdge = 2048; // never enlarged
    Exporter::exportPhoto(big, EditRecipe(), s, path("same.jpg"));
    info = BitmapDecoder::probe(path("same.jpg"));
    EXPECT_EQ(info->width, 300);
    // longEdge is still 2048, so both PNG files keep 300 x 200 and differ by sharpening alone.
    s.sharpening = OutputSharpening::high;
    s.format = ExportFormat::png;
    Exporter::exportPhoto(big, EditRecipe(), s, path("high.png"));
    s.sharpening = OutputSharpening::off;
    Exporter::exportPhoto(big, EditRecipe(), s, path("off.png"));
    EXPECT_NE(fileBytes(path("high.png")), fileBytes(path("off.png")));
}

// The result has exactly the asked size, though 150/301 and 99/199 are slightly different ratios,
// and its origin moves from (5, 7) to (0, 0). A larger target or a zero side hands back the extent
// unchanged, origin included.
TEST_F(ExporterTest, DownscaleGivesExactlyTheTarget) {
    Image image(301, 199);
    image.setOrigin(5, 7);
    const Image scaled = Exporter::downscale(image, 150, 99);
    EXPECT_EQ(scaled.extent(), (Extent{0, 0, 150, 99}));
    EXPECT_EQ(Exporter::downscale(image, 400, 300).extent(), image.extent());
    EXPECT_EQ(Exporter::downscale(image, 0, 10).extent(), image.extent());
}

TEST_F(ExporterTest, FailuresAreReportedAndLeaveNoFile) {
    // A destination folder that is a regular file: the writer's own reason, never "couldn't be rendered".
    const QString plain = path("plain");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    ASSERT_TRUE(QFile(plain).open(QIODevice::WriteOnly));
    try {
        Exporter::exportPhoto(original, EditRecipe(), ExportSettings(), plain + "/out.jpg");
        ADD_FAILURE() << "wrote into a file";
    } catch (const ExportWriteError& e) {
        EXPECT_FALSE(QString(e.what()).isEmpty());
        EXPECT_NE(QString(e.what()), ExportError::description(ExportError::Case::renderFailed));
    }
    EXPECT_THROW(Exporter::exportToFolder(original, EditRecipe(), ExportSettings(), "x", plain), ExportWriteError);

    const QString broken = path("broken.jpg");
    // Starts with the JPEG signature, so the failure comes from the contents rather than from an
    // unknown type.
    ASSERT_TRUE(writeFile(broken, QByteArray("\xFF\xD8\xFF garbage")));
    try {
        Exporter::exportPhoto(broken, EditRecipe(), ExportSettings(), path("never.jpg"));
        ADD_FAILURE();
    } catch (const ExportError& e) {
        EXPECT_EQ(e.errorCase(), ExportError::Case::cannotOpen);
    }
    EXPECT_FALSE(QFile::exists(path("never.jpg")));
    const QStringList left = folderEntries(dir.path());
    // The test makes no dot files itself, so one found here would be left over from a failed
    // write.
    for (const QString& name : left) EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
}

TEST_F(ExporterTest, DestinationNamesAndFolderClaims) {
    ASSERT_TRUE(writeFile(path("shot.jpg")));
    ASSERT_TRUE(writeFile(path("shot-2.jpg")));
    // shot.jpg and shot-2.jpg are taken, so counting goes on to 3.
    EXPECT_EQ(Exporter::destinationURL("shot", original, dir.path(), ExportFormat::jpeg), path("shot-3.jpg"));
    // A blank name falls back to the source's base name, and photo.jpg is the original itself,
    // hence photo-2.
    EXPECT_EQ(Exporter::destinationURL("  ", original, dir.path(), ExportFormat::jpeg), path("photo-2.jpg"));
    EXPECT_EQ(Exporter::destinationURL("free", original, dir.path(), ExportFormat::png16), path("free.png"));
    EXPECT_EQ(Exporter::destinationURL("x", original, dir.path(), ExportFormat::tiff), path("x.tif"));

    // Folder exports never replace: the same name twice gives two files.
    const QString first = Exporter::exportToFolder(original, EditRecipe(), ExportSettings(), "Trip", dir.path());
    const QString second = Exporter::exportToFolder(original, EditRecipe(), ExportSettings(), "Trip", dir.path());
    EXPECT_EQ(first, path("Trip.jpg"));
    EXPECT_EQ(second, path("Trip-2.jpg"));

    // Hostile names land inside the folder.
    const QString out = QDir(dir.path()).filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    // The null character is added separately because a C string literal would end at it.
    const QString names[] = {"../../x", "../", QString("a") + QChar(0) + "b", "\n\n", "....", "/etc/passwd"};
    for (const QString& name : names) {
        const QString written = Exporter::exportToFolder(original, EditRecipe(), ExportSettings(), name, out);
        EXPECT_EQ(QFileInfo(written).absolutePath(), out) << name.toStdString();
        EXPECT_FALSE(QFileInfo(written).fileName().startsWith('.'));
    }
    // Names that come down to the same file name must be numbered apart, so six exports leave six
    // files.
    EXPECT_EQ(folderEntries(out).size(), std::size(names));
}

TEST_F(ExporterTest, OutputSize) {
    EditRecipe recipe;
    EXPECT_EQ(Exporter::outputSize(0, 100, recipe, ExportSettings()), QSizeF(0, 0));
    EXPECT_EQ(Exporter::outputSize(6000, 4000, recipe, ExportSettings()), QSizeF(6000, 4000));
    recipe.geometry.crop.width = 0.5;
    recipe.geometry.crop.height = 0.5;
    EXPECT_EQ(Exporter::outputSize(6000, 4000, recipe, ExportSettings()), QSizeF(3000, 2000));
    recipe.geometry.crop.width = 0.01;
    // A crop of 0.01 would give 60 pixels; 120 shows that the crop width is held at no less than
    // 0.02 of the source.
    EXPECT_EQ(Exporter::outputSize(6000, 4000, recipe, ExportSettings()).width(), 120);
    ExportSettings s;
    s.longEdge = 2048;
    EXPECT_EQ(Exporter::outputSize(6000, 4000, EditRecipe(), s), QSizeF(2048, 1365));
}

TEST_F(ExporterTest, AStopIsSeenBetweenStepsAndLeavesNothing) {
    ExportSettings s;
    s.longEdge = 30;
    s.sharpening = OutputSharpening::standard;
    // The stop comes at the n-th look: after opening, the render, resizing, sharpening, watermarking.
    for (int n = 1; n <= 5; ++n) {
        for (const bool toFolder : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "look " << n << (toFolder ? ", into a folder" : ""));
            QTemporaryDir out;
            int looks = 0;
            // True only on the n-th call. If an export carried on after the stop, looks would pass
            // n and the count check below would fail.
            const Exporter::StopCheck stopped = [&] { return ++looks == n; };
            Exporter::StepTimes times;
            if (toFolder) {
                EXPECT_THROW(Exporter::exportToFolder(original, EditRecipe(), s, "x", out.path(), &times, stopped), ExportStopped);
            } else {
                EXPECT_THROW(Exporter::exportPhoto(original, EditRecipe(), s, out.filePath("x.jpg"), &times, stopped), ExportStopped);
            }
            EXPECT_EQ(looks, n);
            // The first look comes before rendering, so no render time may be recorded. Encoding
            // comes after all five looks, so its time stays 0 in every round.
            if (n == 1) {
                EXPECT_EQ(times.render, 0);
            }
            EXPECT_EQ(times.encode, 0);
            // Hidden entries are listed too, since a plain listing would miss a leftover with a
            // leading dot.
            EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        }
    }
    // Never asked once the file is written: a stop that comes later changes nothing.
    int looks = 0;
    // This check would stop the export on a sixth look. Success with exactly five shows there is
    // none after encoding starts, and the null pointer shows that timings are optional.
    Exporter::exportPhoto(original, EditRecipe(), s, path("done.jpg"), nullptr, [&] { return ++looks > 5; });
    EXPECT_EQ(looks, 5);
    EXPECT_TRUE(QFile::exists(path("done.jpg")));
}
