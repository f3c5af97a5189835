/*
 * Checks how a picture is laid out for printing, first as plain arithmetic and then on a real
 * page. The first two tests call the orientation and fitting functions directly with fixed sizes.
 * The last one writes a PDF, has pdftoppm turn it back into pixels and measures where the picture
 * landed, so it needs that program and is skipped without it.
 */
#include "app/PrintJob.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(PrintJob, OrientationFollowsThePictureSquareIsLandscape) {
    struct Case {
        QSize picture;
        QPageLayout::Orientation orientation;
    };
    // The square case pins the tie: equal sides count as landscape, so only a picture taller than
    // wide turns the page.
    for (const Case c : {Case{{100, 100}, QPageLayout::Landscape}, Case{{6000, 4000}, QPageLayout::Landscape},
                         Case{{3000, 4000}, QPageLayout::Portrait}}) {
        EXPECT_EQ(printOrientation(c.picture), c.orientation) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(PrintJob, PictureIsFittedWholeAndCentred) {
    struct Case {
        QSize picture;
        QRectF printable;
        QRectF expected;
    };
    // The smaller of the two side ratios sets the scale. For 4000x3000 in 1000x500 these are 1/4
    // and 1/6, so the width becomes 4000/6 and the rest is split into two bars of 1000/6. In the
    // second case the area's own origin counts too: x = 10 + (900 - 450) / 2 = 235.
    const Case cases[] = {
        {{4000, 3000}, {0, 0, 1000, 500}, {1000.0 / 6, 0, 2000.0 / 3, 500}},   // shrinks, bars left and right
        {{60, 40}, {10, 20, 900, 300}, {235, 20, 450, 300}},                     // grows to the height
        {{300, 600}, {0, 0, 600, 1000}, {50, 0, 500, 1000}},                     // portrait on portrait
        {{600, 400}, {0, 0, 600, 400}, {0, 0, 600, 400}},                        // exact fit
        {{0, 400}, {0, 0, 600, 400}, {}},                                        // nothing to place
    };
    for (const Case& c : cases) {
        const QRectF r = fitCentred(c.picture, c.printable);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
    }
}

TEST(PrintJob, PdfShowsThePictureCentredOnALandscapePage) {
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    // A wide picture: dark red on the left half, dark blue on the right, so a flip would show.
    QImage picture(300, 150, QImage::Format_RGB888);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) picture.setPixelColor(x, y, x < 150 ? QColor(160, 0, 0) : QColor(0, 0, 160));
    const QString pdf = dir.filePath("job.pdf");
    ASSERT_TRUE(PrintJob::printToPdf(picture, "job.jpg", pdf));
    QProcess render;
    // With -singlefile no page number is added to the name, so the output is page.png.
    render.start(pdftoppm, {"-r", "30", "-png", "-singlefile", pdf, dir.filePath("page")});
    ASSERT_TRUE(render.waitForFinished(30000));
    ASSERT_EQ(render.exitCode(), 0);
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_GT(page.width(), page.height());

    // The bounds start inside out, so a page without a dark pixel leaves maxX at -1 and fails the
    // check below. Both picture colours have lightness 80 and white has 255, so 200 parts them.
    int minX = page.width(), maxX = -1, minY = page.height(), maxY = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (QColor(page.pixel(x, y)).lightness() < 200) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    const double width = maxX - minX + 1, height = maxY - minY + 1;
    EXPECT_NEAR(width / height, 2.0, 0.1);
    // Centred on the page (the printable area's margins are the same on both sides).
    EXPECT_NEAR((minX + maxX) / 2.0, page.width() / 2.0, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, page.height() / 2.0, 3);
    // Filling the page's width or height, bar the margins.
    EXPECT_TRUE(width > page.width() * 0.8 || height > page.height() * 0.8);
    // Three pixels in from the edge avoids columns blended with the white page.
    EXPECT_GT(QColor(page.pixel(minX + 3, (minY + maxY) / 2)).red(), 100);
    EXPECT_GT(QColor(page.pixel(maxX - 3, (minY + maxY) / 2)).blue(), 100);
}
