/*
 * Pins down how an exported image gets its watermark, first as plain arithmetic and then in
 * stamped pixels. The early tests call the exporter's helpers for font size, margin, position and
 * logo scale with numbers that can be worked out by hand. The later ones run addWatermark on a
 * flat image and use the box of changed pixels to find where the mark landed. Cases with nothing
 * to stamp compare bytes instead, since the image must then come back exactly as it went in.
 */
#include "ExportFixtures.h"

#include "export/Watermark.h"
#include "fixtures/FixtureImages.h"
#include "imageio/PngCodec.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Size, opacity and logo path stay at their defaults, so the tests that stamp text also depend on
// the default metrics checked below.
ExportSettings textMark(const QString& text, WatermarkPlace place = WatermarkPlace::bottomRight) {
    ExportSettings s;
    s.watermark = text;
    s.watermarkPlace = place;
    return s;
}

// The bounding box of the pixels that differ between two images of the same extent.
Extent changed(const Image& a, const Image& b) {
    // The box starts inside out, so the first differing pixel sets all four edges. If none
    // differs, x1 is still -1 and the result is an empty Extent. Differences up to 1e-4 count as
    // equal, and both images need four channels.
    int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (std::fabs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > 1e-4f) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
    return x1 < 0 ? Extent{} : Extent{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace

TEST(Watermark, MetricsFollowTheLongSide) {
    const auto m = Exporter::watermarkMetrics(6000, 4000, ExportSettings());
    ASSERT_TRUE(m);
    // The default size is 2.2 % of the long side, 0.022 * 6000 = 132, and the margin is 2.5 % of
    // it, 150.
    EXPECT_DOUBLE_EQ(m->fontSize, 132);
    EXPECT_DOUBLE_EQ(m->margin, 150);
    EXPECT_DOUBLE_EQ(m->opacity, 0.7);
    // 2.2 % of 200 would be 4.4, so this shows the lower limit of 6 on the font size.
    EXPECT_DOUBLE_EQ(Exporter::watermarkMetrics(200, 150, ExportSettings())->fontSize, 6);
    // The long side is ample here; a width of 8 alone is enough to give no metrics.
    EXPECT_FALSE(Exporter::watermarkMetrics(8, 1000, ExportSettings()));
    struct Case {
        // Size is held to 0.5..10 percent and opacity to 0.05..1. NaN must land on the lower
        // limit, which a clamp built on plain comparisons does not ensure.
        double size, opacity, expectedSize, expectedOpacity;
    } cases[] = {{0, 0, 0.5, 0.05}, {-3, 1.7, 0.5, 1}, {25, 0.5, 10, 0.5},
                 {std::nan(""), std::nan(""), 0.5, 0.05}};
    for (const Case& c : cases) {
        ExportSettings s;
        s.watermarkSize = c.size;
        s.watermarkOpacity = c.opacity;
        const auto metrics = Exporter::watermarkMetrics(1000, 1000, s);
        EXPECT_DOUBLE_EQ(metrics->sizePercent, c.expectedSize);
        EXPECT_DOUBLE_EQ(metrics->opacity, c.expectedOpacity);
    }
}

TEST(Watermark, PlacesAndLogoScale) {
    const Extent image{0, 0, 6000, 4000};
    // The mark's top left corner: 6000 - 500 - 150 = 5350 across and 4000 - 100 - 150 = 3750 down.
    // The centred case below ignores the margin: (6000 - 500) / 2 = 2750.
    EXPECT_EQ(Exporter::markPosition(image, 500, 100, WatermarkPlace::bottomRight, 150), QPointF(5350, 3750));
    EXPECT_EQ(Exporter::markPosition(image, 500, 100, WatermarkPlace::bottomLeft, 150), QPointF(150, 3750));
    EXPECT_EQ(Exporter::markPosition(image, 500, 100, WatermarkPlace::center, 150), QPointF(2750, 1950));
    const auto m = *Exporter::watermarkMetrics(6000, 4000, ExportSettings());
    // A square logo comes out six font sizes wide: 6 * 132 = 792.
    EXPECT_DOUBLE_EQ(1000 * Exporter::logoScale(1000, 1000, 4000, m), 792);
    // A very tall logo is held to half the image's height.
    EXPECT_DOUBLE_EQ(10000 * Exporter::logoScale(100, 10000, 4000, m), 2000);
}

TEST(Watermark, NothingToStampLeavesTheImage) {
    ensureGuiApplication();
    const Image image = colourfulImage(120, 80);
    // Text made of blanks counts as no text.
    EXPECT_TRUE(sameBytes(Exporter::addWatermark(image, textMark("   ")), image));
    const Image thin = colourfulImage(8, 1000);
    // There is text this time, but an image 8 pixels wide has no metrics, so it passes through
    // unchanged.
    EXPECT_TRUE(sameBytes(Exporter::addWatermark(thin, textMark("Anna")), thin));
}

TEST(Watermark, TextSitsInItsPlaceAndKeepsWithinNinetyPercent) {
    // Qt needs a GUI application object before it can work with fonts.
    ensureGuiApplication();
    const Image image = constantImage(400, 300, 0.2f, 0.2f, 0.2f);
    const Image right = Exporter::addWatermark(image, textMark("Anna"));
    const Extent box = changed(image, right);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.x, 200);                     // right half
    EXPECT_GT(box.y, 150);                     // bottom half (rows go down)
    EXPECT_LE(box.x + box.width, 400);
    const Image left = Exporter::addWatermark(image, textMark("Anna", WatermarkPlace::bottomLeft));
    EXPECT_LT(changed(image, left).x + changed(image, left).width, 200);
    const Image centre = Exporter::addWatermark(image, textMark("Anna", WatermarkPlace::center));
    const Extent c = changed(image, centre);
    // The box holds the inked pixels, not the laid-out text with its blank edges, hence the slack
    // of 6 pixels.
    EXPECT_NEAR(c.x + c.width / 2.0, 200, 6);
    EXPECT_NEAR(c.y + c.height / 2.0, 150, 6);
    // The text is white where it is solid.
    float brightest = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) brightest = std::max(brightest, right.pixel(x, y)[0]);
    // White at opacity 0.7 laid over 0.2 gives at most 0.7 + 0.3 * 0.2 = 0.76, so 0.6 leaves room
    // for soft glyph edges.
    EXPECT_GT(brightest, 0.6f);

    // A long text is scaled to 90 % of the width.
    const QString longText = QString("Copyright ").repeated(20);
    const auto m = *Exporter::watermarkMetrics(400, 300, ExportSettings());
    const double natural = Exporter::textWidth(longText, m.fontSize);
    // Without this the factor below would be 1 or more and the test would not shrink anything.
    ASSERT_GT(natural, 360);
    const Image mark = Exporter::textImage(longText, m.fontSize, 0.9 * 400 / natural);
    EXPECT_EQ(mark.width(), 360);
    const Extent wide = changed(image, Exporter::addWatermark(image, textMark(longText)));
    EXPECT_LE(wide.width, 400);
}

TEST(Watermark, OpacityScalesAllChannels) {
    // Colour is scaled along with alpha, as premultiplied pixels require; scaling alpha alone
    // would leave the colours too bright when blended.
    const Image half = Exporter::withOpacity(constantImage(4, 4, 1, 0.5f, 0.2f, 1), 0.5);
    EXPECT_FLOAT_EQ(half.pixel(1, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(half.pixel(1, 1)[1], 0.25f);
    EXPECT_FLOAT_EQ(half.pixel(1, 1)[3], 0.5f);
}

TEST(Watermark, LogoWinsOverTextAndAMissingLogoFallsBack) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString logo = dir.filePath("logo.png");
    ASSERT_TRUE(fixtures::writePNG(logo, 100, 100));
    const Image image = constantImage(600, 400, 0.2f, 0.2f, 0.2f);
    // Text and logo are both set, so a box of the logo's size shows that the logo was the one
    // drawn.
    ExportSettings s = textMark("Anna");
    s.watermarkImage = logo;
    const Image stamped = Exporter::addWatermark(image, s);
    const Extent box = changed(image, stamped);
    // 2.2 % of 600 is 13.2; six of them: a 79-pixel logo, 15 pixels in from the corner.
    EXPECT_NEAR(box.width, 79, 2);
    EXPECT_NEAR(box.height, 79, 2);
    EXPECT_NEAR(box.x + box.width, 600 - 15, 2);
    EXPECT_NEAR(box.y + box.height, 400 - 15, 2);

    s.watermarkImage = dir.filePath("missing.png");
    const Image fallback = Exporter::addWatermark(image, s);
    // An unreadable logo must give the very bytes that the text alone gives, not an unmarked
    // image.
    EXPECT_TRUE(sameBytes(fallback, Exporter::addWatermark(image, textMark("Anna"))));
}
