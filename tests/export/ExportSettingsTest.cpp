/*
 * Pins down the plain values behind an export: the defaults and JSON text of the settings, the
 * tables that give enum values their labels and raw names, and the arithmetic from a source size
 * to whole output pixels. No test here opens a file. The JSON tests share one base, the text that
 * default settings produce, and the strict-reading test damages that text by string replacement,
 * so it depends on the exact spelling and spacing of toJSON.
 */
#include "export/ExportError.h"
#include "export/ExportSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumivale;

// Assigns the expected defaults by hand and compares whole objects, so a changed default for an
// assigned field breaks the equality. Unset optionals are left out of the text, not written as
// null.
TEST(ExportSettings, DefaultsMatchTheTableAndLeaveOptionalKeysOut) {
    ExportSettings built;
    built.format = ExportFormat::jpeg;
    built.quality = 0.9;
    built.wideColor = false;
    built.metadata = ExportMetadata::all;
    built.sharpening = OutputSharpening::off;
    built.suffix = "-edit";
    built.watermarkPlace = WatermarkPlace::bottomRight;
    built.watermarkOpacity = 0.7;
    built.watermarkSize = 2.2;
    EXPECT_EQ(ExportSettings(), built);
    const QByteArray json = ExportSettings().toJSON();
    EXPECT_FALSE(json.contains("\"longEdge\""));
    EXPECT_FALSE(json.contains("\"resize\""));
    EXPECT_FALSE(json.contains("\"resolution\""));
    // Key order is part of the contract, with format first and watermarkImage last, and 0.9 must
    // print in its short form.
    EXPECT_TRUE(json.startsWith("{\"format\":\"jpeg\",\"quality\":0.9,\"wideColor\":false,"));
    EXPECT_TRUE(json.endsWith("\"watermarkImage\":\"\"}"));
}

TEST(ExportSettings, LabelsExtensionsAndRawValues) {
    EXPECT_EQ(ExportFormats::label(ExportFormat::tiff), "TIFF (16-bit)");
    EXPECT_EQ(ExportFormats::fileExtension(ExportFormat::png16), "png");
    EXPECT_EQ(ExportFormats::fileExtension(ExportFormat::jpeg), "jpg");
    EXPECT_TRUE(ExportFormats::hasQuality(ExportFormat::heic));
    EXPECT_FALSE(ExportFormats::hasQuality(ExportFormat::png));
    EXPECT_EQ(ExportMetadatas::label(ExportMetadata::noLocation), "Everything except location");
    EXPECT_EQ(OutputSharpenings::label(OutputSharpening::standard), "Standard");
    EXPECT_EQ(ResizeModes::label(ResizeMode::fit), QString::fromUtf8("Width \xC3\x97 height"));
    EXPECT_EQ(WatermarkPlaces::label(WatermarkPlace::center), "Center");
    // Raw names must survive the trip back to the enum for each format, and the lookup is case
    // sensitive: "jpeg" is known, "JPEG" is not.
    for (ExportFormat f : ExportFormats::all()) EXPECT_EQ(ExportFormats::fromRaw(ExportFormats::rawValue(f)), f);
    EXPECT_FALSE(ExportFormats::fromRaw("JPEG"));
    EXPECT_EQ(ExportError(ExportError::Case::wouldOverwriteOriginal).what(),
              std::string("That would replace the original. Pick another name or folder."));
}

// An explicit resize wins over the bare longEdge, which counts only when positive: 2560 yields a
// resize, 0 and -5 yield none.
TEST(ExportSettings, EffectiveResize) {
    ExportSettings s;
    EXPECT_FALSE(s.effectiveResize());
    s.longEdge = 2560;
    // Only the edge is set, so the default mode and other fields of ExportResize must equal what
    // effectiveResize fills in.
    ExportResize expected;
    expected.edge = 2560;
    EXPECT_EQ(s.effectiveResize(), expected);
    s.longEdge = 0;
    EXPECT_FALSE(s.effectiveResize());
    s.longEdge = -5;
    EXPECT_FALSE(s.effectiveResize());
    ExportResize percent;
    percent.mode = ResizeMode::percent;
    s.resize = percent;
    s.longEdge = 1000;
    EXPECT_EQ(s.effectiveResize(), percent);
}

namespace {

std::optional<ExportResize> resizeOf(ResizeMode mode, int edge = 2048, int width = 2048, int height = 2048,
                                     double megapixels = 12, double percent = 50) {
    // Aggregate initialisation follows the member order of ExportResize. Swapping its int members
    // would still compile and quietly mix up edge, width and height in the table below.
    return ExportResize{mode, edge, width, height, megapixels, percent};
}

} // namespace

TEST(ExportResize, TargetSizes) {
    // Each row is a resize, a source size and the expected size. Sources are cut to whole pixels
    // before scaling: 2048.7 x 1000.2 stays 2048 x 1000, where scaling the raw size would give
    // 999. Results are cut too, so 4000 x 2560 / 6000 = 1706.67 becomes 1706, with a floor of 1
    // pixel. Twelve megapixels from 24 scale by the root of 0.5, giving 4242 x 2828. Zero,
    // negative or NaN limits and enlargements leave the size alone.
    struct Case {
        std::optional<ExportResize> resize;
        double w, h, ew, eh;
    } cases[] = {
        {resizeOf(ResizeMode::longEdge), 6000, 4000, 2048, 1365},
        {resizeOf(ResizeMode::shortEdge, 1080), 6000, 4000, 1620, 1080},
        {resizeOf(ResizeMode::fit, 2048, 1920, 1080), 6000, 4000, 1620, 1080},
        {resizeOf(ResizeMode::fit, 2048, 1920, 0), 6000, 4000, 1920, 1280},
        {resizeOf(ResizeMode::fit, 2048, 0, 1080), 6000, 4000, 1620, 1080},
        {resizeOf(ResizeMode::fit, 2048, 0, 0), 6000, 4000, 6000, 4000},
        {resizeOf(ResizeMode::megapixels), 6000, 4000, 4242, 2828},
        {resizeOf(ResizeMode::percent), 6000, 4000, 3000, 2000},
        {resizeOf(ResizeMode::percent, 2048, 2048, 2048, 12, 0), 6000, 4000, 6000, 4000},
        {resizeOf(ResizeMode::longEdge), 1000, 800, 1000, 800},
        {resizeOf(ResizeMode::longEdge, 2560), 4000, 6000, 1706, 2560},
        {resizeOf(ResizeMode::longEdge), 2048.7, 1000.2, 2048, 1000},
        {resizeOf(ResizeMode::percent, 2048, 2048, 2048, 12, 1), 50, 30, 1, 1},
        {resizeOf(ResizeMode::percent, 2048, 2048, 2048, 12, 200), 50, 30, 50, 30},
        {resizeOf(ResizeMode::megapixels, 2048, 2048, 2048, std::numeric_limits<double>::quiet_NaN()), 50, 30, 50, 30},
        {resizeOf(ResizeMode::longEdge, -10), 600, 400, 600, 400},
        {std::nullopt, 600.9, 0, 600, 1},
        {std::nullopt, std::numeric_limits<double>::quiet_NaN(), 10, 1, 10},
    };
    for (const Case& c : cases) {
        const QSizeF size = ExportResize::targetSize(c.resize, c.w, c.h);
        EXPECT_EQ(size, QSizeF(c.ew, c.eh)) << c.w << " x " << c.h << " mode "
                                            << (c.resize ? int(c.resize->mode) : -1);
    }
}

TEST(ExportSettings, JSONRoundTripsEveryField) {
    ExportSettings s;
    s.format = ExportFormat::png16;
    s.quality = 0.55;
    s.longEdge = 1000;
    // Set together with longEdge although effectiveResize would use only this one, because both
    // must be stored.
    s.resize = resizeOf(ResizeMode::fit, 10, 1920, 0, 3.5, 25);
    s.resolution = 300;
    s.wideColor = true;
    s.metadata = ExportMetadata::noLocation;
    s.sharpening = OutputSharpening::high;
    s.suffix = "_small";
    // The quotes need JSON escaping, and the watermark below needs UTF-8 to survive.
    s.rename = "Trip \"one\"";
    s.watermark = QString::fromUtf8("\xC2\xA9 Anna");
    s.watermarkPlace = WatermarkPlace::center;
    s.watermarkOpacity = 0.3;
    s.watermarkSize = 4;
    s.watermarkImage = "/logos/a.png";
    EXPECT_EQ(ExportSettings::fromJSON(s.toJSON()), s);
}

TEST(ExportSettings, JSONReadingIsStrict) {
    const QByteArray good = ExportSettings().toJSON();
    EXPECT_EQ(ExportSettings::fromJSON(good), ExportSettings());

    QByteArray withNulls = good;
    // The default text has a single opening brace, so this inserts at the front. Null for an
    // optional key reads as absent, and unknown keys are ignored.
    withNulls.replace("{", "{\"resize\":null,\"longEdge\":null,\"resolution\":null,\"extra\":[1],");
    EXPECT_EQ(ExportSettings::fromJSON(withNulls), ExportSettings());

    // Each row edits its own copy, as replace works in place. If a search string no longer
    // matched, the text would stay valid and the missing exception would fail the test.
    const QByteArray broken[] = {
        QByteArray(good).replace(",\"watermarkImage\":\"\"", ""),            // a required key missing
        QByteArray(good).replace("\"jpeg\"", "\"gif\""),                     // not a raw value
        QByteArray(good).replace("\"quality\":0.9", "\"quality\":\"0.9\""), // wrong type
        QByteArray(good).replace("\"wideColor\":false", "\"wideColor\":0"),
        QByteArray(good).replace("{", "{\"longEdge\":20.5,"),                // an Int that is not whole
        QByteArray(good).replace("{", "{\"resize\":{\"mode\":\"fit\"},"),     // resize needs all six keys
        QByteArray(good).replace("{", "{\"resolution\":\"300\","),
        "[]", "", "{", "null",
    };
    for (const QByteArray& json : broken)
        EXPECT_THROW(ExportSettings::fromJSON(json), std::invalid_argument) << json.toStdString();
}
