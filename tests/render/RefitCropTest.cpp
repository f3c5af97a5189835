#include "render/RefitCrop.h"

#include "render/GeometryStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

constexpr double photoWidth = 6000, photoHeight = 4000;

// The crop's aspect in pixels of the frame that `g` makes of the photo.
double pixelAspect(const CropRect& c, const Geometry& g) {
    const QSizeF frame = Renderer::outputSize(g, photoWidth, photoHeight);
    return c.width * frame.width() / (c.height * frame.height());
}

Geometry withCrop(const QString& aspect, const CropRect& crop) {
    Geometry g;
    g.aspect = aspect;
    g.crop = crop;
    return g;
}

TEST(RefitCrop, KeepsAThreeByTwoCropsShapeCentreAndRelativeSizeWhenTheFrameNarrows) {
    // A 3:2 crop at 60 percent of the largest 3:2 crop, off centre, on a frame that then gets narrower.
    Geometry before = withCrop(QStringLiteral("3:2"), CropRect{0.3, 0.25, 0.6, 0.6});
    ASSERT_NEAR(pixelAspect(before.crop, before), 1.5, 1e-9);
    Geometry after = before;
    after.vertical = 60;
    after.stretch = 100; // zoomed out to half: the frame loses a third of its width and becomes square
    after.scale = 50;
    ASSERT_NEAR(Renderer::outputSize(after, photoWidth, photoHeight).width() /
                    Renderer::outputSize(after, photoWidth, photoHeight).height(), 1, 1e-9);
    const CropRect c = Renderer::refitCrop(before, after, photoWidth, photoHeight);
    EXPECT_NEAR(pixelAspect(c, after), 1.5, 1e-9);
    EXPECT_NEAR(c.x + c.width / 2, 0.6, 1e-9);
    EXPECT_NEAR(c.y + c.height / 2, 0.55, 1e-9);
    const QSizeF frame = Renderer::outputSize(after, photoWidth, photoHeight);
    const double largestHeight = std::min(1.0, frame.width() / 1.5 / frame.height());
    EXPECT_NEAR(c.height, 0.6 * largestHeight, 1e-9);
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    EXPECT_LE(c.x + c.width, 1 + 1e-12);
    EXPECT_LE(c.y + c.height, 1 + 1e-12);
}

TEST(RefitCrop, PushesACropThatWouldLeaveTheFrameBackInside) {
    // A square at three quarters of the largest square, at the top right of a 3:2 frame that turns square.
    Geometry before = withCrop(QStringLiteral("1:1"), CropRect{0.5, 0, 0.5, 0.75});
    Geometry after = before;
    after.stretch = 100;
    after.scale = 50;
    const CropRect c = Renderer::refitCrop(before, after, photoWidth, photoHeight);
    EXPECT_NEAR(c.width, 0.75, 1e-12);
    EXPECT_NEAR(c.height, 0.75, 1e-12);
    EXPECT_NEAR(c.x, 0.25, 1e-12); // its centre (0.75) would put it past the right edge
    EXPECT_DOUBLE_EQ(c.y, 0);      // and past the top
}

TEST(RefitCrop, OriginalTakesThePhotosShapeTurnedWithOddQuarterTurns) {
    Geometry before = withCrop(QStringLiteral("original"), CropRect{0.1, 0.1, 0.5, 0.5});
    Geometry after = before;
    after.quarterTurns = 1; // the frame becomes 4000 x 6000; the original shape is 2:3
    const CropRect c = Renderer::refitCrop(before, after, photoWidth, photoHeight);
    EXPECT_NEAR(pixelAspect(c, after), 4000.0 / 6000.0, 1e-9);
    after.quarterTurns = -3;
    EXPECT_EQ(Renderer::refitCrop(before, after, photoWidth, photoHeight), c);
}

TEST(RefitCrop, LeavesTheCropAloneWhenInDoubt) {
    const CropRect crop{0.1, 0.2, 0.5, 0.4};
    Geometry before = withCrop(QStringLiteral("free"), crop);
    Geometry after = before;
    after.vertical = 50;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Geometry before, after;
        double width, height;
    };
    Geometry bad = withCrop(QStringLiteral("3:2"), CropRect{0.1, 0.2, 0, 0.4});
    Geometry badAfter = bad;
    badAfter.vertical = 50;
    Geometry unreadable = withCrop(QStringLiteral("wide"), crop);
    Geometry unreadableAfter = unreadable;
    unreadableAfter.stretch = 40;
    const Case cases[] = {
        {"free aspect", before, after, photoWidth, photoHeight},
        {"unreadable key", unreadable, unreadableAfter, photoWidth, photoHeight},
        {"crop without width", bad, badAfter, photoWidth, photoHeight},
        {"photo without height", before, after, photoWidth, 0},
        {"photo size not a number", before, after, nan, photoHeight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Renderer::refitCrop(c.before, c.after, c.width, c.height), c.after.crop) << c.what;

    // Unchanged frame and a crop already of its shape: nothing to do.
    Geometry fitted = withCrop(QStringLiteral("3:2"), CropRect{0.2, 0.1, 0.5, 0.5});
    EXPECT_EQ(Renderer::refitCrop(fitted, fitted, photoWidth, photoHeight), fitted.crop);
}

} // namespace
} // namespace lumivale
