#include "render/MaskImages.h"

#include "render/AIMaskDetector.h"
#include "fixtures/FixtureImages.h"
#include "imaging/ColorSpace.h"
#include "imaging/GaussianBlur.h"
#include "recipe/EditRecipe.h"
#include "render/GuidedFilter.h"
#include "render/MaskPlanes.h"
#include "render/PhotoSource.h"

#include "MaskTestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#include <limits>

using namespace lumivale;
using namespace lumivale::masktest;

namespace {

constexpr int W = 40, H = 30;
const Extent E{0, 0, W, H};
const double notANumber = std::numeric_limits<double>::quiet_NaN();

std::optional<Image> combined(const Mask& m, const Image& base = greyImage(W, H, 0.2f)) {
    return Renderer::combineMasks(m, base, nullptr, base.extent());
}

Mask withAmount(Mask m, double amount) {
    m.amount = amount;
    return m;
}
Mask inverted(Mask m) {
    m.invert = true;
    return m;
}
Mask brushWithoutStrokes() { return Mask(QStringLiteral("brush")); }

} // namespace

TEST(MaskImagesTest, MasksCombineWithTheirSubMasksAndAmount) {
    // Each case: the mask and the expected value on its left half and right half.
    struct Case {
        const char* name;
        Mask mask;
        float left, right;
    };
    auto with = [](Mask m, std::vector<Mask> plus, std::vector<Mask> minus, std::vector<Mask> intersect) {
        m.plus = std::move(plus);
        m.minus = std::move(minus);
        m.intersect = std::move(intersect);
        return m;
    };
    Mask nested = with(allMask(false), {with(allMask(true), {}, {leftMask()}, {})}, {}, {});
    const Case cases[] = {
        {"left", leftMask(), 1, 0},
        {"right", rightMask(), 0, 1},
        {"plus widens", with(leftMask(), {rightMask()}, {}, {}), 1, 1},
        {"minus cuts", with(allMask(true), {}, {leftMask()}, {}), 0, 1},
        {"intersect narrows", with(allMask(true), {}, {}, {rightMask()}), 0, 1},
        {"half-strength minus", with(allMask(true), {}, {withAmount(leftMask(), 50)}, {}), 0.5f, 1},
        {"inverted minus", with(allMask(true), {}, {inverted(leftMask())}, {}), 1, 0},
        {"nested sub-masks", nested, 0, 1},
        {"empty plus skipped", with(leftMask(), {brushWithoutStrokes()}, {}, {}), 1, 0},
        {"empty minus skipped", with(leftMask(), {}, {brushWithoutStrokes()}, {}), 1, 0},
        {"empty intersect skipped", with(leftMask(), {}, {}, {brushWithoutStrokes()}), 1, 0},
        {"amount 50", withAmount(leftMask(), 50), 0.5f, 0},
        {"amount 0", withAmount(leftMask(), 0), 0, 0},
        {"amount -5", withAmount(leftMask(), -5), 0, 0},
        {"amount 120", withAmount(leftMask(), 120), 1, 0},
        {"amount not a number", withAmount(leftMask(), notANumber), 1, 0},
        {"amount after sub-masks", withAmount(with(leftMask(), {rightMask()}, {}, {}), 25), 0.25f, 0.25f},
        {"invert", inverted(leftMask()), 0, 1},
    };
    for (const Case& c : cases) {
        const auto m = combined(c.mask);
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(m->extent(), E) << c.name;
        EXPECT_NEAR(red(*m, 3, 15), c.left, 1e-6f) << c.name;
        EXPECT_NEAR(red(*m, W - 4, 15), c.right, 1e-6f) << c.name;
    }
}

TEST(MaskImagesTest, AMaskWhoseOwnShapeIsNothingIsNothingWhateverItsSubMasks) {
    Mask m = brushWithoutStrokes();
    m.plus = {allMask(true)};
    EXPECT_FALSE(combined(m));
    Mask unknown(QStringLiteral("rainbow"));
    EXPECT_FALSE(combined(unknown));
    Mask colour(QStringLiteral("color"));  // no sample picked
    EXPECT_FALSE(combined(colour));
    // AI kinds need a photo source holding their image.
    EXPECT_FALSE(combined(Mask(QStringLiteral("subject"))));
}

TEST(MaskImagesTest, LinearGradientRunsFromThePointsWhiteSideToBlackAndIgnoresFeather) {
    Mask m(QStringLiteral("linear"));
    m.x0 = m.x1 = 0.5;
    m.y0 = 0.2;  // white above 20 % from the top
    m.y1 = 0.6;  // black below 60 %
    const auto a = combined(m);
    ASSERT_TRUE(a);
    EXPECT_NEAR(red(*a, 20, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(red(*a, 20, 27), 0.0f, 1e-6f);
    // Row 12 (centre 12.5) lies at t = 6.5 / 12 between the points (rows 6 and 18): 1 - smoothstep(t).
    EXPECT_NEAR(red(*a, 5, 12), 0.4375f, 0.005f);
    for (int y = 1; y < H; ++y) EXPECT_LE(red(*a, 20, y), red(*a, 20, y - 1));
    m.feather = 0;
    const auto b = combined(m);
    m.feather = 100;
    const auto c = combined(m);
    ASSERT_TRUE(b && c);
    EXPECT_TRUE(sameBytes(*a, *b));
    EXPECT_TRUE(sameBytes(*a, *c));
}

TEST(MaskImagesTest, RadialMaskIsAnEllipseAroundItsCentreSolidOverTheUnfeatheredPart) {
    const int w = 200, h = 100;
    const Image base = greyImage(w, h, 0.3f);
    Mask m(QStringLiteral("radial"));
    m.x0 = 0.25;  // centre (50, 25): left of and above the middle
    m.y0 = 0.25;
    m.x1 = 0.1;   // semi-axes 20 and 20 pixels
    m.y1 = 0.2;
    m.feather = 0;
    const auto hard = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(hard);
    EXPECT_EQ(red(*hard, 50, 25), 1.0f);
    EXPECT_EQ(red(*hard, 68, 25), 1.0f);
    EXPECT_EQ(red(*hard, 71, 25), 0.0f);
    EXPECT_EQ(red(*hard, 50, 43), 1.0f);
    EXPECT_EQ(red(*hard, 50, 46), 0.0f);
    EXPECT_EQ(red(*hard, 150, 75), 0.0f);  // the mirrored position is outside

    m.feather = 100;
    const auto soft = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(soft);
    // A ramp all the way from the centre: half way out is a half.
    EXPECT_NEAR(red(*soft, 60, 25), 1.0f - 10.5f / 20.0f, 0.01f);
    m.feather = 150;
    const auto beyond = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(beyond);
    EXPECT_TRUE(sameBytes(*soft, *beyond));

    // A radius of 0 still covers a 2-pixel-wide ellipse.
    m.feather = 0;
    m.x1 = 0;
    const auto thin = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(thin);
    int across = 0;
    for (int x = 0; x < w; ++x) across += red(*thin, x, 25) > 0.5f;
    EXPECT_EQ(across, 2);
}

TEST(MaskImagesTest, PositionsThatAreNotNumbersGiveNoMask) {
    Mask linear(QStringLiteral("linear"));
    linear.y0 = notANumber;
    EXPECT_FALSE(combined(linear));
    Mask radial(QStringLiteral("radial"));
    radial.x0 = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(combined(radial));
    radial.x0 = 0.5;
    radial.x1 = notANumber;  // a radius that is not a number is the smallest one
    EXPECT_TRUE(combined(radial));
}

TEST(MaskImagesTest, LuminanceRangeKeepsTonesInsideItsSoftBandAfterInversion) {
    // Grey columns whose gamma-encoded value runs from 0 to 1 across the image.
    const Image base = opaqueImage(101, 4, [](int x, int, int) { return std::pow(float(x) / 100.0f, 2.2f); });
    Mask m = allMask(true);
    m.lumaMin = 50;
    const auto a = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(a);
    EXPECT_NEAR(red(*a, 40, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(red(*a, 43, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(red(*a, 50, 1), 0.5f, 0.01f);
    EXPECT_NEAR(red(*a, 57, 1), 1.0f, 1e-3f);
    EXPECT_NEAR(red(*a, 90, 1), 1.0f, 1e-3f);

    m.lumaMin = 0;
    m.lumaMax = 30;
    const auto b = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(b);
    EXPECT_NEAR(red(*b, 10, 1), 1.0f, 1e-3f);
    EXPECT_NEAR(red(*b, 40, 1), 0.0f, 1e-3f);

    // The full range restricts nothing: the very same mask as without a range.
    m.lumaMax = 100;
    const auto full = Renderer::combineMasks(m, base, nullptr, base.extent());
    const auto none = Renderer::combineMasks(allMask(true), base, nullptr, base.extent());
    ASSERT_TRUE(full && none);
    EXPECT_TRUE(sameBytes(*full, *none));

    // Inverted: the inverted shape (left half black, right white) is restricted; the range is not inverted.
    Mask inv = leftMask();
    inv.invert = true;
    inv.lumaMin = 50;
    const auto c = Renderer::combineMasks(inv, base, nullptr, base.extent());
    ASSERT_TRUE(c);
    EXPECT_NEAR(red(*c, 20, 1), 0.0f, 1e-3f);  // dark and outside the inverted shape
    EXPECT_NEAR(red(*c, 45, 1), 0.0f, 1e-3f);  // outside the shape
    EXPECT_NEAR(red(*c, 90, 1), 1.0f, 1e-3f);  // bright and inside
}

TEST(MaskImagesTest, ColourRangeSelectsThePickedColourAndRefinesAlongEdges) {
    // Left: a saturated red, right: a blue; the mask picks the red.
    const Image base = opaqueImage(200, 20, [](int x, int, int c) {
        if (x < 100) return c == 0 ? 0.6f : 0.05f;
        return c == 2 ? 0.6f : 0.05f;
    });
    Mask m(QStringLiteral("color"));
    m.sample = {imaging::srgbEncodeExact(0.6), imaging::srgbEncodeExact(0.05), imaging::srgbEncodeExact(0.05)};
    m.refine = false;
    const auto plain = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(plain);
    EXPECT_NEAR(red(*plain, 10, 10), 1.0f, 1e-3f);
    EXPECT_NEAR(red(*plain, 150, 10), 0.0f, 1e-3f);
    m.refine = true;
    const auto refined = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(refined);
    EXPECT_NEAR(red(*refined, 10, 10), 1.0f, 0.02f);
    EXPECT_NEAR(red(*refined, 150, 10), 0.0f, 0.02f);
    for (std::size_t i = 0; i < refined->floatCount(); ++i) {
        ASSERT_GE(refined->data()[i], 0.0f);
        ASSERT_LE(refined->data()[i], 1.0f);
    }
    // Feather softens across the edge (sigma 0.01 x 200 = 2 pixels).
    m.feather = 100;
    const auto feathered = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(feathered);
    EXPECT_GT(red(*feathered, 101, 10), red(*refined, 101, 10) + 0.05f);
    EXPECT_LT(red(*feathered, 98, 10), red(*refined, 98, 10) - 0.05f);
}

TEST(MaskImagesTest, GuidedFilterPullsASoftMaskOntoTheGuidesEdge) {
    // The guide has a hard edge at x = 30; the mask is a wide ramp around it.
    const Image guide = makePlane(60, 20, [](int x, int) { return x < 30 ? 0.1f : 0.9f; });
    const Image soft = makePlane(60, 20, [](int x, int) { return std::clamp((x - 20) / 20.0f, 0.0f, 1.0f); });
    const Image q = Renderer::guidedFilter(soft, guide, 6, 0.0015);
    ASSERT_EQ(q.extent(), soft.extent());
    // Near the edge the result jumps where the guide does, more steeply than the ramp.
    EXPECT_GT(red(q, 31, 10) - red(q, 28, 10), 2 * (red(soft, 31, 10) - red(soft, 28, 10)));
    // On flat guide areas far from the edge a flat mask stays as it is.
    const Image flat = makePlane(60, 20, [](int, int) { return 0.7f; });
    const Image f = Renderer::guidedFilter(flat, guide, 6, 0.0015);
    EXPECT_NEAR(red(f, 5, 5), 0.7f, 1e-4f);
    EXPECT_NEAR(red(f, 55, 5), 0.7f, 1e-4f);
    // Too small to filter: unchanged.
    const Image tiny = makePlane(2, 20, [](int x, int) { return float(x); });
    EXPECT_EQ(Renderer::guidedFilter(tiny, guide, 6, 0.0015).data(), tiny.data());
}

TEST(MaskImagesTest, BrushMaskIsPlacedOnTheRenderAndFeathered) {
    const int w = 120, h = 80;
    const Image base = greyImage(w, h, 0.3f);
    Mask m(QStringLiteral("brush"));
    m.feather = 0;
    m.strokes = {stroke({0.25, 0.25}, 0.05)};  // a dot at (30, 20), radius 0.05 x 1536 raster pixels = 6 here
    const auto hard = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(hard);
    EXPECT_NEAR(red(*hard, 30, 20), 1.0f, 1e-3f);
    EXPECT_NEAR(red(*hard, 30, 60), 0.0f, 1e-6f);
    EXPECT_NEAR(red(*hard, 90, 20), 0.0f, 1e-6f);
    EXPECT_GT(red(*hard, 34, 20), 0.9f);
    EXPECT_LT(red(*hard, 38, 20), 0.1f);
    m.feather = 100;  // sigma 0.02 x 120 = 2.4 pixels
    const auto soft = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(soft);
    EXPECT_GT(red(*soft, 38, 20), red(*hard, 38, 20) + 0.05f);
}

TEST(MaskImagesTest, EdgeFollowingBrushSnapsToThePhotosEdge) {
    // Photo: dark left half, bright right half (edge at x = 200); the edge-following radius is
    // 0.01 x 400 = 4 pixels. The stroke covers the left half and spills 3 pixels over the edge.
    const int w = 400, h = 100;
    const Image base = opaqueImage(w, h, [](int x, int, int) { return x < 200 ? 0.02f : 0.8f; });
    Mask m(QStringLiteral("brush"));
    m.feather = 0;
    m.strokes = {stroke({0.0, 0.5, 0.2, 0.5}, 0.3075)};  // reaches 0.5075 of the width: x = 203
    const auto plain = Renderer::combineMasks(m, base, nullptr, base.extent());
    m.autoEdge = true;
    const auto edged = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(plain && edged);
    // Beyond the photo's edge the refined mask lets go well before the stroke ends; on the stroke's side
    // of the edge it stays full.
    EXPECT_GT(red(*plain, 202, 50), 0.9f);
    EXPECT_LT(red(*edged, 202, 50), 0.45f);
    EXPECT_GT(red(*edged, 198, 50), 0.95f);
    EXPECT_LT(red(*edged, 230, 50), 0.01f);
}

TEST(MaskImagesTest, PartialFlowWithEdgeFollowingScalesTheEdgeShapeByThePaintLaidDown) {
    const int w = 400, h = 100;
    const Image base = opaqueImage(w, h, [](int x, int, int) { return x < 200 ? 0.02f : 0.8f; });
    Mask m(QStringLiteral("brush"));
    m.autoEdge = true;
    m.feather = 0;
    m.strokes = {stroke({0.0, 0.5, 0.2, 0.5}, 0.3075, 50)};
    const auto half = Renderer::combineMasks(m, base, nullptr, base.extent());
    m.strokes[0].flow = 100;
    const auto full = Renderer::combineMasks(m, base, nullptr, base.extent());
    ASSERT_TRUE(half && full);
    EXPECT_NEAR(red(*half, 100, 50), 0.5f * red(*full, 100, 50), 0.02f);
    EXPECT_LT(red(*half, 202, 50), 0.25f);
}

TEST(MaskImagesTest, MultiplyImagesIsThePerPixelProduct) {
    const Image a = makePlane(4, 3, [](int x, int y) { return 0.1f * x + 0.2f * y; });
    const Image b = makePlane(4, 3, [](int x, int) { return 0.5f + 0.1f * x; });
    const Image p = Renderer::multiplyImages(a, b);
    ASSERT_EQ(p.extent(), b.extent());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_NEAR(red(p, x, y), red(a, x, y) * red(b, x, y), 1e-6f);
}

TEST(MaskImagesTest, MasksFollowTheRenderExtentWhereverItLies) {
    Image base = greyImage(W, H, 0.3f);
    base.setOrigin(100, -50);
    const auto m = Renderer::combineMasks(topMask(), base, nullptr, base.extent());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->extent(), base.extent());
    EXPECT_NEAR(red(*m, 5, 2), 1.0f, 1e-6f);
    EXPECT_NEAR(red(*m, 5, H - 3), 0.0f, 1e-6f);
}

namespace {

// Hands out the images a test gives it; kinds it has none for fail.
class GivenMasks : public AIMaskDetector {
public:
    explicit GivenMasks(std::map<AIMaskKind, Image> images) : images_(std::move(images)) {}
    Image makeMask(AIMaskKind kind, const QString&) override {
        const auto found = images_.find(kind);
        return found == images_.end() ? fallbackImage() : found->second;
    }

private:
    std::map<AIMaskKind, Image> images_;
};

// A photo source whose AI masks are the given images, found for the listed mask kinds.
class AIMaskImagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(fixtures::writeJPEG(path, 64, 48));
        source = PhotoSource::open(path);
        ASSERT_TRUE(source);
        previous = AIMaskDetector::instance();
    }
    void TearDown() override { AIMaskDetector::setInstance(previous); }

    void prepare(std::map<AIMaskKind, Image> images, const QStringList& kinds) {
        AIMaskDetector::setInstance(std::make_shared<GivenMasks>(std::move(images)));
        EditRecipe recipe;
        for (const QString& kind : kinds) recipe.masks.push_back(Mask(kind));
        source->prepareAIMasks(recipe);
    }
    std::optional<Image> build(const Mask& m, const Image& base) {
        return Renderer::combineMasks(m, base, source.get(), base.extent());
    }

    QTemporaryDir folder;
    std::shared_ptr<PhotoSource> source;
    std::shared_ptr<AIMaskDetector> previous;
};

// The subject on the left third, at a coarser resolution than the render.
Image subjectPlane() { return makePlane(12, 9, [](int x, int) { return x < 4 ? 1.0f : 0.0f; }); }

Mask aiMask(const char* kind, bool refine = false, double feather = 0) {
    Mask m{QString::fromLatin1(kind)};
    m.refine = refine;
    m.feather = feather;
    return m;
}

} // namespace

TEST_F(AIMaskImagesTest, StoredImagesAreStretchedOntoTheRender) {
    prepare({{AIMaskKind::subject, subjectPlane()}}, {QStringLiteral("subject")});
    const Image base = greyImage(120, 90, 0.3f);
    const auto m = build(aiMask("subject"), base);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->extent(), base.extent());
    EXPECT_NEAR(red(*m, 10, 45), 1.0f, 1e-6f);
    EXPECT_NEAR(red(*m, 100, 45), 0.0f, 1e-6f);
    // Between the stored pixels 3 and 4, bilinearly: pixel 40 (centre 40.5) reads 0.55 of the way.
    EXPECT_NEAR(red(*m, 40, 10), 0.45f, 1e-5f);
}

TEST_F(AIMaskImagesTest, BackgroundIsTheInvertedSubject) {
    prepare({{AIMaskKind::subject, subjectPlane()}}, {QStringLiteral("subject")});
    const Image base = colourfulImage(120, 90);
    for (bool refine : {false, true}) {
        const auto subject = build(aiMask("subject", refine, 30), base);
        const auto background = build(aiMask("background", refine, 30), base);
        Mask invertedBackground = aiMask("background", refine, 30);
        invertedBackground.invert = true;
        const auto backAgain = build(invertedBackground, base);
        ASSERT_TRUE(subject && background && backAgain);
        double worst = 0, worstAgain = 0;
        for (std::size_t i = 0; i < subject->floatCount(); ++i) {
            worst = std::max(worst, std::fabs(double(background->data()[i]) - (1.0 - subject->data()[i])));
            worstAgain = std::max(worstAgain, std::fabs(double(backAgain->data()[i]) - subject->data()[i]));
        }
        EXPECT_LT(worst, 1e-6) << refine;
        EXPECT_LT(worstAgain, 1e-6) << refine;
    }
}

TEST_F(AIMaskImagesTest, AKindNotFoundYetGivesNoMaskAndAFailedOneAnEmptyMask) {
    const Image base = greyImage(60, 45, 0.3f);
    EXPECT_FALSE(build(aiMask("subject"), base));  // nothing prepared yet
    prepare({}, {QStringLiteral("sky")});           // detection fails: the black fallback is stored
    const auto sky = build(aiMask("sky", true), base);
    ASSERT_TRUE(sky);
    for (std::size_t i = 0; i < sky->floatCount(); ++i) ASSERT_EQ(sky->data()[i], 0.0f);
    EXPECT_FALSE(build(aiMask("skin"), base));
    EXPECT_FALSE(Renderer::combineMasks(aiMask("sky"), base, nullptr, base.extent()));
}

TEST_F(AIMaskImagesTest, FineFeaturesAreNeverRefinedAndSkyIsRefinedMoreWidely) {
    // A soft-edged stored mask over a photo with a hard edge elsewhere: refinement changes the mask.
    const Image soft = makePlane(240, 180, [](int x, int) { return std::clamp((x - 100) / 20.0f, 0.0f, 1.0f); });
    prepare({{AIMaskKind::eyes, soft}, {AIMaskKind::subject, soft}, {AIMaskKind::sky, soft}},
            {QStringLiteral("eyes"), QStringLiteral("subject"), QStringLiteral("sky")});
    const Image base = opaqueImage(240, 180, [](int x, int, int) { return x < 110 ? 0.05f : 0.7f; });
    for (const char* kind : {"eyes", "subject", "sky"}) {
        const auto plain = build(aiMask(kind, false), base);
        const auto refined = build(aiMask(kind, true), base);
        ASSERT_TRUE(plain && refined) << kind;
        if (QLatin1String(kind) == QLatin1String("eyes")) EXPECT_TRUE(sameBytes(*plain, *refined));
        else EXPECT_GT(maxAbsDiff(*plain, *refined), 0.05) << kind;
    }
    // The sky's curve pushes values below 0.2 to 0 and above 0.8 to 1.
    const auto sky = build(aiMask("sky", true), base);
    ASSERT_TRUE(sky);
    for (std::size_t i = 0; i < sky->floatCount(); ++i) {
        const float v = sky->data()[i];
        ASSERT_TRUE(v == 0.0f || v == 1.0f || (v > 0.0f && v < 1.0f));
    }
    EXPECT_EQ(red(*sky, 5, 90), 0.0f);
    EXPECT_EQ(red(*sky, 235, 90), 1.0f);
}

TEST_F(AIMaskImagesTest, NumberedPeopleReadTheirOwnImage) {
    const Image second = makePlane(8, 6, [](int, int y) { return y < 3 ? 1.0f : 0.0f; });
    prepare({{AIMaskKind::person2, second}}, {});
    EditRecipe recipe;
    Mask person(QStringLiteral("people"));
    person.person = 2;
    recipe.masks = {person};
    source->prepareAIMasks(recipe);
    const Image base = greyImage(80, 60, 0.3f);
    person.refine = false;
    person.feather = 0;
    const auto m = build(person, base);
    ASSERT_TRUE(m);
    EXPECT_NEAR(red(*m, 40, 5), 1.0f, 1e-6f);
    EXPECT_NEAR(red(*m, 40, 55), 0.0f, 1e-6f);
    person.person = 0;  // everyone: not prepared
    EXPECT_FALSE(build(person, base));
}

TEST(MaskImagesTest, WideBlursOnReducedPlanesMatchFullSizeBlurs) {
    // A hard-edged raster placed and feathered widely: the reduced-plane blur against the plain one.
    const Image raster = makePlane(300, 200, [](int x, int y) { return (x > 80 && x < 190 && y > 50 && y < 140) ? 1.0f : 0.0f; });
    const Extent target{0, 0, 400, 267};
    for (double sigma : {6.0, 16.0, 40.0}) {
        const Image fast = Renderer::placeMaskRaster(raster, 0, target, sigma);
        const Image exact = imaging::gaussianBlur(Renderer::MaskPlanes::stretch(raster, target), sigma);
        ASSERT_EQ(fast.extent(), target);
        EXPECT_LT(maxAbsDiff(fast, exact), 0.005) << sigma;  // below what an 8-bit mask can show
    }
}

TEST(MaskImagesTest, GuidedFilterOnReducedPlanesMatchesTheFullSizeFormula) {
    const int w = 240, h = 160;
    const Image guide = makePlane(w, h, [](int x, int y) { return (x + y / 3) % 97 < 50 ? 0.15f : 0.85f; });
    const Image input = makePlane(w, h, [](int x, int) { return std::clamp((x - 60) / 80.0f, 0.0f, 1.0f); });
    const double r = 14, eps = 0.0015;
    // The formula with full-size Gaussian means.
    auto mean = [r](const Image& p) { return imaging::gaussianBlur(p, r); };
    const Image mI = mean(guide), mP = mean(input);
    const Image mIP = mean(makePlane(w, h, [&](int x, int y) { return red(guide, x, y) * red(input, x, y); }));
    const Image mII = mean(makePlane(w, h, [&](int x, int y) { return red(guide, x, y) * red(guide, x, y); }));
    const Image A = makePlane(w, h, [&](int x, int y) {
        const float v = std::max(red(mII, x, y) - red(mI, x, y) * red(mI, x, y), 0.0f);
        return (red(mIP, x, y) - red(mI, x, y) * red(mP, x, y)) / float(v + eps);
    });
    const Image B = makePlane(w, h, [&](int x, int y) { return red(mP, x, y) - red(A, x, y) * red(mI, x, y); });
    const Image mA = mean(A), mB = mean(B);
    const Image reference = makePlane(w, h, [&](int x, int y) { return red(mA, x, y) * red(guide, x, y) + red(mB, x, y); });
    const Image fast = Renderer::guidedFilter(input, guide, r, eps);
    ASSERT_EQ(fast.extent(), reference.extent());
    EXPECT_LT(maxAbsDiff(fast, reference), 0.01);
}
