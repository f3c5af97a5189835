/*
 * Checks when combineMasksCached may reuse a built mask: the photo's content and the mask's shape,
 * sub-masks included, must match, while sliders and the name don't matter. Each lookup goes
 * through a new MaskBase, so a hit shows that results outlive the base they were built with. Reuse
 * is proved by equal buffers, a rebuild by pixel values that a stale mask would get wrong. The
 * last test runs the whole applyMasks stage twice on one photo.
 */
#include "render/MaskImageCache.h"

#include "imaging/ColorSpace.h"
#include "render/LocalAdjustments.h"
#include "render/MaskImages.h"

#include "MaskTestImages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumivale;
using namespace lumivale::masktest;

namespace {

// Copies the floats out, because Image objects can share a buffer and a second Image might change
// along with the first.
std::vector<float> snapshot(const Image& image) { return {image.data(), image.data() + image.floatCount()}; }

Mask redPicker() {
    Mask m(QStringLiteral("color"));
    m.refine = false;
    m.feather = 0;
    m.sample = {imaging::srgbEncodeExact(0.6), imaging::srgbEncodeExact(0.05), imaging::srgbEncodeExact(0.05)};
    return m;
}

// Red on the left of column `edge`, blue from it on.
Image redThenBlue(int edge) {
    return opaqueImage(40, 20, [edge](int x, int, int c) {
        if (x < edge) return c == 0 ? 0.6f : 0.05f;
        return c == 2 ? 0.6f : 0.05f;
    });
}

} // namespace

TEST(MaskImageCacheTest, FingerprintsFollowEveryPixelAndTheExtent) {
    const Image a = colourfulImage(33, 17);
    Image b = colourfulImage(33, 17);
    EXPECT_EQ(Renderer::imageFingerprint(a), Renderer::imageFingerprint(b));
    // Changes only the alpha of the very last pixel, which a fingerprint that skips alpha or the
    // end of the buffer would miss.
    b.mutablePixel(32, 16)[3] = 0.999f;
    EXPECT_NE(Renderer::imageFingerprint(a), Renderer::imageFingerprint(b));
    Image moved = a;
    moved.setOrigin(1, 0);
    EXPECT_NE(Renderer::imageFingerprint(a), Renderer::imageFingerprint(moved));
    EXPECT_NE(Renderer::imageFingerprint(Image(4, 4, 1)), Renderer::imageFingerprint(Image(4, 4, 4)));
}

TEST(MaskImageCacheTest, AnUnchangedShapeOnTheSamePhotoIsReusedWhateverTheSliders) {
    const Image photo = redThenBlue(20);
    Mask m = redPicker();
    Renderer::MaskBase first(photo, nullptr, photo.extent());
    const auto a = Renderer::combineMasksCached(m, first);
    m.exposure = 1.5;  // sliders do not shape the mask
    m.name = QStringLiteral("renamed");
    const Image samePixels = redThenBlue(20);  // another buffer with the same pixels
    Renderer::MaskBase second(samePixels, nullptr, samePixels.extent());
    const auto b = Renderer::combineMasksCached(m, second);
    ASSERT_TRUE(a && b);
    // The same buffer, not just equal pixels, shows that the second call built nothing.
    EXPECT_EQ(a->data(), b->data());
}

TEST(MaskImageCacheTest, AnotherPhotoOrShapeBuildsAgain) {
    Mask m = redPicker();
    const Image photo = redThenBlue(20);
    Renderer::MaskBase base(photo, nullptr, photo.extent());
    const auto a = Renderer::combineMasksCached(m, base);
    ASSERT_TRUE(a);
    // Column 25 is blue while the edge is at 20 and red once it moves to 30, so a mask left over
    // from the first photo would fail below.
    EXPECT_NEAR(red(*a, 25, 5), 0.0f, 1e-3f);

    const Image wider = redThenBlue(30);
    Renderer::MaskBase other(wider, nullptr, wider.extent());
    const auto b = Renderer::combineMasksCached(m, other);
    ASSERT_TRUE(b);
    EXPECT_NEAR(red(*b, 25, 5), 1.0f, 1e-3f);

    Mask narrower = m;
    narrower.colorRange = 2;
    // Inversion turns the unpicked blue at column 25 from 0 to 1, which tells this mask from the
    // cached one.
    narrower.invert = true;
    Renderer::MaskBase again(photo, nullptr, photo.extent());
    const auto c = Renderer::combineMasksCached(narrower, again);
    ASSERT_TRUE(c);
    EXPECT_NEAR(red(*c, 25, 5), 1.0f, 1e-3f);
    // Compares with combineMasks, which serves as the uncached reference.
    EXPECT_TRUE(sameBytes(*c, *Renderer::combineMasks(narrower, photo, nullptr, photo.extent())));

    // A changed sub-mask changes the key too.
    Mask withSub = m;
    withSub.minus = {leftMask()};
    Renderer::MaskBase fourth(photo, nullptr, photo.extent());
    const auto d = Renderer::combineMasksCached(withSub, fourth);
    // Moves the subtracted gradient to columns 8 to 8.8 of 40, so column 12 is no longer cut away
    // and keeps its red.
    withSub.minus.front().x0 = 0.2;
    withSub.minus.front().x1 = 0.22;
    Renderer::MaskBase fifth(photo, nullptr, photo.extent());
    const auto e = Renderer::combineMasksCached(withSub, fifth);
    ASSERT_TRUE(d && e);
    EXPECT_NEAR(red(*d, 12, 5), 0.0f, 1e-3f);
    EXPECT_NEAR(red(*e, 12, 5), 1.0f, 1e-3f);
}

TEST(MaskImageCacheTest, TheStageNeverWritesIntoItsInputAndReusedMasksGiveTheSamePixels) {
    const Image photo = colourfulImage(64, 48);
    const std::vector<float> before = snapshot(photo);
    Mask a = leftMask(), b = topMask(), c = allMask(false);
    a.exposure = 0.5;
    b.saturation = -40;
    b.contrast = 30;
    c.exposure = 2;  // reaches nothing
    Mask d = rightMask();
    d.clarity = 50;
    const Image first = Renderer::applyMasks(photo, {c, a, b, d}, std::nullopt, nullptr, 1.0);
    EXPECT_EQ(snapshot(photo), before);
    // The same masks on the same photo can now come from the cache, and must give identical bytes.
    const Image second = Renderer::applyMasks(photo, {c, a, b, d}, std::nullopt, nullptr, 1.0);
    EXPECT_TRUE(sameBytes(first, second));
    EXPECT_EQ(snapshot(photo), before);
    EXPECT_GT(maxAbsDiff(first, photo), 0.05);
}
