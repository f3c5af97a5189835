/*
 * Exercises an edit session's one-shot tools (white balance, level, upright, noise, colour
 * sampling), its search for AI masks and its cycling of the mask overlay. The tools hand back
 * futures, which result() waits for by running the event loop; the recording renderer then shows
 * which recipe, mode, mask and scale each one asked for. Mask searches go through a gated
 * detector, so a test can switch photos while a detection is held and then look at what starts,
 * what is dropped and when the mask version rises. Overlay styles are followed through the
 * session, the renderer's global style and the stored settings together.
 */
#include "EditSessionTestSupport.h"
#include "analysis/AIMaskDetector.h"
#include "recipe/Mask.h"

#include <cmath>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using Style = Renderer::MaskOverlayStyle;

// Finds every AI mask as a white image, each detection waiting until the test lets it finish.
struct GatedDetector : AIMaskDetector {
    // makeMask runs while the test reads and opens the gate from its own thread, so each access
    // below takes this lock.
    std::mutex lock; // guards the fields below
    std::condition_variable changed;
    // Counted rather than a flag: a release that comes before its detection is kept, and each
    // release lets exactly one detection through.
    int permits = 0;
    bool releaseAll = false;
    QStringList asked; // "kind file" per detection

    Image makeMask(AIMaskKind kind, const QString& path) override {
        std::unique_lock<std::mutex> locked(lock);
        // Recorded before the wait, so a test can see that a detection has begun while it is still
        // held. No notification goes with it; tests poll askedSoFar() instead.
        asked.append(rawValue(kind) + " " + QFileInfo(path).fileName());
        // Waiting gives up the lock, which lets askedSoFar(), release() and openAll() run during a
        // held detection. The condition is tested first, so an earlier permit passes straight
        // through.
        changed.wait(locked, [&] { return releaseAll || permits > 0; });
        if (!releaseAll) --permits;
        Image mask(Extent{0, 0, 32, 32}, 1);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) *mask.mutablePixel(x, y) = 1.0f;
        return mask;
    }
    void release() {
        std::lock_guard<std::mutex> locked(lock);
        ++permits;
        changed.notify_all();
    }
    void openAll() {
        std::lock_guard<std::mutex> locked(lock);
        // Stays on for the detector's lifetime: detections that arrive later pass too, and permits
        // are no longer used up.
        releaseAll = true;
        changed.notify_all();
    }
    QStringList askedSoFar() {
        std::lock_guard<std::mutex> locked(lock);
        return asked;
    }
};

class EditSessionToolsTest : public EditSessionTest {
protected:
    void TearDown() override {
        // Must come before the base TearDown, which waits for the model's work to settle; a
        // detection still held at the gate would keep that wait going until it gives up.
        detector->openAll();
        EditSessionTest::TearDown();
        // Comes last, after the work has settled, so the global detector is not taken away under a
        // running detection and does not carry over into the next test.
        AIMaskDetector::setInstance(nullptr);
    }

    // A recipe whose every part the proxies treat differently.
    static EditRecipe editedRecipe() {
        // White balance, tone, detail, colour and geometry all leave their defaults, so a part
        // that a proxy wrongly keeps or drops shows up when recipes are compared.
        EditRecipe recipe;
        recipe.whiteBalance.temperature = 20;
        recipe.whiteBalance.tint = -10;
        recipe.tone.exposure = 0.5;
        recipe.tone.contrast = 15;
        recipe.detail.sharpen = 70;
        recipe.color.saturation = 30;
        recipe.geometry.quarterTurns = 1;
        recipe.geometry.flipH = true;
        recipe.geometry.straighten = 4;
        recipe.geometry.crop = CropRect{0.1, 0.1, 0.8, 0.7};
        return recipe;
    }
    // Holds a single AI mask, so one computation of this recipe makes one detection, listed as
    // "sky" and the file name.
    static EditRecipe skyRecipe() {
        EditRecipe recipe;
        Mask sky;
        sky.id = "S";
        sky.kind = "sky";
        recipe.masks.push_back(sky);
        return recipe;
    }

    // Made for each test but used only by those that pass it to AIMaskDetector::setInstance.
    std::shared_ptr<GatedDetector> detector = std::make_shared<GatedDetector>();
};

// ---- Proxies -------------------------------------------------------------------------------------------

TEST_F(EditSessionToolsTest, ProxyScalesNeverEnlargeAndSurviveOddSizes) {
    // The scale is the wanted long side over the photo's longer side, capped at 1: 640 for 6000 x
    // 4000 gives about 0.107, while 800 for 400 x 300 would give 2 and stays 1. Zero, negative,
    // NaN or infinite sides also give 1, even when the other side is a plain 4000.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double longSide, width, height, scale;
    } cases[] = {
        {640, 6000, 4000, 640.0 / 6000}, {1024, 3000, 4000, 1024.0 / 4000}, {800, 400, 300, 1},
        {640, 640, 10, 1},               {640, 1, 1, 1},                    {640, 0, 0, 1},
        {640, -500, -300, 1},            {640, nan, 4000, 1},               {640, 4000, inf, 1},
        {640, -inf, 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.longSide << " for " << c.width << " x " << c.height);
        EXPECT_DOUBLE_EQ(EditSession::proxyScale(c.longSide, PixelSize{c.width, c.height}), c.scale);
    }
}

TEST_F(EditSessionToolsTest, EachToolRendersItsProxyRecipeAtItsScale) {
    const EditRecipe recipe = editedRecipe();
    EditSession& s = newSession();
    struct Case {
        const char* photo;
        int width, height;
        // Expected scale for each tool. At 1000 pixels wide, 0.64 means a 640 pixel proxy and 0.8
        // an 800 pixel one, while level and sampling still work at full size. At 400 wide nothing
        // is reduced.
        double whiteBalance, level, upright, sampling;
    } cases[] = {
        {"small.jpg", 400, 300, 1, 1, 1, 1},
        {"wide.jpg", 1000, 500, 0.64, 1, 0.8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        show(jpegPhoto(c.photo, c.photo, c.width, c.height));
        // Empties the record, so the counts below cover the tool calls alone. Each later taken()
        // likewise leaves a clean record for the next tool.
        render->taken();

        result(s.solveWhiteBalance(std::nullopt, std::nullopt, recipe));
        const auto balance = render->taken();
        ASSERT_EQ(balance.size(), 33u);
        for (const RecordedRender& r : balance) {
            EXPECT_EQ(r.mode, GeometryMode::final);
            EXPECT_FALSE(r.mask);
            EXPECT_DOUBLE_EQ(r.scale, c.whiteBalance);
            // The tried temperature and tint are copied from the render itself, so this checks the
            // rest: geometry is kept, while tone, sharpening and saturation are back at their
            // defaults.
            EditRecipe expected;
            expected.geometry = recipe.geometry;
            expected.whiteBalance.temperature = r.recipe.whiteBalance.temperature;
            expected.whiteBalance.tint = r.recipe.whiteBalance.tint;
            EXPECT_EQ(r.recipe, expected);
        }
        // The search begins at neutral, not at the recipe's own 20 and -10, so the answer does not
        // build on the current setting.
        EXPECT_EQ(balance.front().recipe.whiteBalance.temperature, 0);
        EXPECT_EQ(balance.front().recipe.whiteBalance.tint, 0);

        result(s.autoLevel(recipe));
        const auto level = render->taken();
        ASSERT_EQ(level.size(), 1u);
        EXPECT_EQ(level[0].mode, GeometryMode::cropFrame);
        EXPECT_FALSE(level[0].mask);
        EXPECT_DOUBLE_EQ(level[0].scale, c.level);
        // Level measures the frame before straightening and cropping: the 4 degree straighten and
        // the crop are gone, but the quarter turn and the flip remain, as do white balance and
        // tone.
        EditRecipe levelled;
        levelled.whiteBalance = recipe.whiteBalance;
        levelled.tone = recipe.tone;
        levelled.geometry.quarterTurns = 1;
        levelled.geometry.flipH = true;
        EXPECT_EQ(level[0].recipe, levelled);

        result(s.autoUpright(recipe));
        const auto upright = render->taken();
        // How many renders upright needs is left open; each one it makes must meet the same
        // conditions.
        ASSERT_FALSE(upright.empty());
        for (const RecordedRender& r : upright) {
            EXPECT_EQ(r.mode, GeometryMode::cropFrame);
            EXPECT_FALSE(r.mask);
            EXPECT_DOUBLE_EQ(r.scale, c.upright);
            EditRecipe expected;
            expected.whiteBalance = recipe.whiteBalance;
            expected.tone = recipe.tone;
            // The solver varies the geometry from render to render, so it is copied here, and just
            // the first one is pinned down below.
            expected.geometry = r.recipe.geometry;
            EXPECT_EQ(r.recipe, expected);
        }
        Geometry base = recipe.geometry; // what the solver measures first
        base.crop = CropRect::full();
        base.straighten = 0;
        EXPECT_EQ(upright.front().recipe.geometry, base);

        // Sampling must report the colour the user sees, so the whole recipe and the caller's
        // geometry mode go through unchanged, unlike the reduced recipes above.
        const auto color = result(s.sampleColor(recipe, GeometryMode::uncropped, 0.5, 0.5));
        EXPECT_TRUE(color);
        const auto sampled = render->taken();
        ASSERT_EQ(sampled.size(), 1u);
        EXPECT_EQ(sampled[0].recipe, recipe);
        EXPECT_EQ(sampled[0].mode, GeometryMode::uncropped);
        EXPECT_FALSE(sampled[0].mask);
        EXPECT_DOUBLE_EQ(sampled[0].scale, c.sampling);
    }
}

TEST_F(EditSessionToolsTest, WhiteBalanceSamplesThePointOnlyWhenBothCoordinatesAreGiven) {
    EditSession& s = newSession();
    show(jpegPhoto("A", "a.jpg", 120, 80));
    const EditRecipe recipe;
    // The reading without a point is the yardstick: giving only one coordinate must match it
    // exactly, while giving both must differ.
    const auto whole = result(s.solveWhiteBalance(std::nullopt, std::nullopt, recipe));
    const auto onlyX = result(s.solveWhiteBalance(fixtures::topLeftU, std::nullopt, recipe));
    const auto onlyY = result(s.solveWhiteBalance(std::nullopt, fixtures::topV, recipe));
    const auto redCorner = result(s.solveWhiteBalance(fixtures::topLeftU, fixtures::topV, recipe));
    ASSERT_TRUE(whole && onlyX && onlyY && redCorner);
    EXPECT_EQ(*onlyX, *whole);
    EXPECT_EQ(*onlyY, *whole);
    EXPECT_NE(*redCorner, *whole);
    // The red corner is neutralised by cooling it.
    EXPECT_LT(redCorner->temperature, whole->temperature);
}

TEST_F(EditSessionToolsTest, LevelClearsTheFailureOnlyOnceItsProxyRendered) {
    EditSession& s = newSession();
    show(jpegPhoto("A", "a.jpg", 120, 80));

    // Set by hand, so that a clearing by any of the calls below would be noticed.
    s.setLevelFailed(true);
    // Renders now give none, though they are still recorded. Each tool must pass that on as none,
    // and a failed level must leave the flag alone.
    render->setFailing(true);
    EXPECT_FALSE(result(s.autoLevel(EditRecipe())));
    EXPECT_TRUE(s.levelFailed());
    EXPECT_FALSE(result(s.autoUpright(EditRecipe())));
    EXPECT_FALSE(result(s.solveWhiteBalance(0.5, 0.5, EditRecipe())));
    EXPECT_FALSE(result(s.sampleColor(EditRecipe(), GeometryMode::final, 0.5, 0.5)));
    EXPECT_TRUE(s.levelFailed());

    render->setFailing(false);
    auto level = s.autoLevel(EditRecipe());
    EXPECT_TRUE(s.levelFailed()); // cleared on the way back, not inside the call
    result(level);
    EXPECT_FALSE(s.levelFailed());
}

TEST_F(EditSessionToolsTest, WithoutASourceToolsGiveNoneAtOnce) {
    EditSession& s = newSession();
    // Checked before the event loop gets a chance to run, so the future has to come back already
    // finished.
    EXPECT_TRUE(s.solveWhiteBalance(0.5, 0.5, EditRecipe()).isFinished());
    EXPECT_FALSE(result(s.solveWhiteBalance(0.5, 0.5, EditRecipe())));
    EXPECT_FALSE(result(s.autoLevel(EditRecipe())));
    EXPECT_FALSE(result(s.autoUpright(EditRecipe())));
    EXPECT_FALSE(result(s.measureNoise(EditRecipe())));
    EXPECT_FALSE(result(s.sampleColor(EditRecipe(), GeometryMode::final, 0.5, 0.5)));
    AIMaskDetector::setInstance(detector);
    s.findMasks(skyRecipe());
    EXPECT_FALSE(s.findingMasks());
    // Returning none is not enough: without a source, no render and no detection may even have
    // been asked for.
    EXPECT_TRUE(render->taken().empty());
    EXPECT_TRUE(detector->askedSoFar().isEmpty());
}

TEST_F(EditSessionToolsTest, AResultForAPhotoNoLongerShownResolvesToNone) {
    const Photo a = jpegPhoto("A", "a.jpg", 120, 80), b = jpegPhoto("B", "b.jpg", 120, 80);
    EditSession& s = newSession();
    // B is opened first so that the later load(b) can show it again without another open, for
    // which there would be no permit.
    show(b);
    show(a);
    s.setLevelFailed(true);
    // None of these futures is waited for before the switch to B, so their results come back to a
    // session that shows another photo.
    auto balance = s.solveWhiteBalance(std::nullopt, std::nullopt, EditRecipe());
    auto level = s.autoLevel(EditRecipe());
    auto noise = s.measureNoise(EditRecipe());
    auto color = s.sampleColor(EditRecipe(), GeometryMode::final, 0.5, 0.5);
    s.load(b);
    // Set again after the load, so the check below does not depend on what loading does to the
    // flag.
    s.setLevelFailed(true);
    EXPECT_FALSE(result(balance));
    EXPECT_FALSE(result(level));
    EXPECT_FALSE(result(noise));
    EXPECT_FALSE(result(color));
    EXPECT_TRUE(s.levelFailed()); // the old photo's Level touches nothing

    // The same work for the shown photo gives values.
    EXPECT_TRUE(result(s.solveWhiteBalance(std::nullopt, std::nullopt, EditRecipe())));
    EXPECT_TRUE(result(s.sampleColor(EditRecipe(), GeometryMode::final, 0.5, 0.5)));
}

TEST_F(EditSessionToolsTest, NoiseIsMeasuredOnTheShownSource) {
    EditSession& s = newSession();
    const Photo a = jpegPhoto("A", "a.jpg", 256, 192);
    show(a);
    const auto reading = result(s.measureNoise(EditRecipe()));
    // Compared with a direct measurement of the same source and recipe, so no noise figure has to
    // be written down here.
    EXPECT_EQ(reading, NoiseMeter::measure(*s.source(), EditRecipe()));
}

// ---- AI masks ------------------------------------------------------------------------------------------

TEST_F(EditSessionToolsTest, TwoRequestsStartOneComputation) {
    AIMaskDetector::setInstance(detector);
    EditSession& s = newSession();
    show(jpegPhoto("A", "a.jpg"));
    QSignalSpy versions(&s, &EditSession::maskVersionChanged);
    s.findMasks(skyRecipe());
    EXPECT_TRUE(s.findingMasks());
    // Arrives while the first computation is held or still on its way to the detector, and must
    // join it rather than start another.
    s.findMasks(skyRecipe());
    // One permit is enough for one detection; a second would stay at the gate and the model would
    // not settle.
    detector->release();
    ASSERT_TRUE(waitUntil([&] { return !s.findingMasks(); }));
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(detector->askedSoFar(), QStringList({"sky a.jpg"}));
    EXPECT_EQ(versions.count(), 1);
    EXPECT_EQ(s.maskVersion(), 1);
    EXPECT_FALSE(s.findingMasks());
    EXPECT_TRUE(s.source()->aiMaskImage(AIMaskKind::sky));
}

TEST_F(EditSessionToolsTest, ARequestRefusedDuringAnotherPhotosComputationRunsWhenItEnds) {
    AIMaskDetector::setInstance(detector);
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg");
    EditSession& s = newSession();
    show(b);
    const auto sourceOfB = s.source();
    show(a);
    const auto sourceOfA = s.source();
    s.findMasks(skyRecipe());
    // Makes sure A's detection is really under way before the photo changes, which also makes the
    // count of 1 below reliable.
    ASSERT_TRUE(waitUntil([&] { return detector->askedSoFar().size() == 1; }));

    s.load(b);
    ASSERT_EQ(s.source(), sourceOfB);
    s.findMasks(skyRecipe()); // refused for now: A's computation still runs
    EXPECT_TRUE(s.findingMasks());
    EXPECT_EQ(detector->askedSoFar().size(), 1);

    QSignalSpy versions(&s, &EditSession::maskVersionChanged);
    // Lets only A's detection finish. B's then begins and is held in turn, which gives a steady
    // moment to check that A's end raised no version.
    detector->release();
    ASSERT_TRUE(waitUntil([&] { return detector->askedSoFar().size() == 2; }));
    EXPECT_EQ(versions.count(), 0); // A's masks are done, but A is no longer shown
    EXPECT_TRUE(s.findingMasks());
    detector->release();
    ASSERT_TRUE(waitUntil([&] { return !s.findingMasks(); }));
    EXPECT_EQ(versions.count(), 1);
    EXPECT_EQ(detector->askedSoFar(), QStringList({"sky a.jpg", "sky b.jpg"}));
    // A's masks are stored on its own source even though B was shown when they were ready.
    EXPECT_TRUE(sourceOfA->aiMaskImage(AIMaskKind::sky));
    EXPECT_TRUE(sourceOfB->aiMaskImage(AIMaskKind::sky));
}

TEST_F(EditSessionToolsTest, ARefusedRequestForAPhotoLeftMeanwhileIsDropped) {
    AIMaskDetector::setInstance(detector);
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg");
    EditSession& s = newSession();
    show(b);
    show(a);
    s.findMasks(skyRecipe());
    s.load(b);
    s.findMasks(skyRecipe());
    // Going back to A leaves B's refused request without a shown photo, so the end of A's
    // computation must not start it.
    s.load(a);
    detector->openAll();
    ASSERT_TRUE(waitUntil([&] { return !s.findingMasks(); }));
    // Lets remaining work finish first, so a stray detection for B would already be in the list
    // compared next.
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(detector->askedSoFar(), QStringList({"sky a.jpg"}));
    EXPECT_EQ(s.maskVersion(), 1); // A, shown again when its computation ended
}

TEST_F(EditSessionToolsTest, NothingMissingStartsNothing) {
    AIMaskDetector::setInstance(detector);
    // Opened beforehand because prepareAIMasks below is called directly from the test, which could
    // not release a detection it is itself waiting for.
    detector->openAll();
    EditSession& s = newSession();
    show(jpegPhoto("A", "a.jpg"));
    EditRecipe drawn;
    // A default mask needs no detection, so a recipe can have masks and still have nothing to
    // find.
    drawn.masks.push_back(Mask{});
    s.findMasks(drawn);
    EXPECT_FALSE(s.findingMasks());
    // Puts the sky mask on the source without the session, so the request that follows finds it
    // there and leaves the version at 0.
    s.source()->prepareAIMasks(skyRecipe());
    s.findMasks(skyRecipe());
    EXPECT_FALSE(s.findingMasks());
    EXPECT_EQ(s.maskVersion(), 0);
    EXPECT_EQ(model->pendingWork(), 0);
}

// ---- Overlay cycling -----------------------------------------------------------------------------------

struct CycleStep {
    std::optional<Style> assign; // a style the masks panel sets; none for a press of the key
    // Whether the overlay is visible after the step. The press that ends a round hides it and goes
    // back to the round's first style, which counts as a new render; the next press just shows
    // that style again.
    bool shown;
    Style style;
    bool newRender = true; // maskVersion rose: every assignment of a style, but not a press that only shows
};

TEST_F(EditSessionToolsTest, CyclingTheOverlayStepsThroughOneRound) {
    // The order is red, green, blue, white, black and white, then red again, and a round ends
    // where it began: from white, the fifth press hides the overlay. In the panel case white is
    // set mid-round, yet the round still ends at red, so an assigned style does not move its
    // starting point.
    const struct {
        const char* name;
        Style start;
        std::vector<CycleStep> steps;
    } cases[] = {
        {"from red",
         Style::red,
         {{{}, true, Style::green},
          {{}, true, Style::blue},
          {{}, true, Style::white},
          {{}, true, Style::blackAndWhite},
          {{}, false, Style::red},
          {{}, true, Style::red, false},
          {{}, true, Style::green}}},
        {"from white",
         Style::white,
         {{{}, true, Style::blackAndWhite},
          {{}, true, Style::red},
          {{}, true, Style::green},
          {{}, true, Style::blue},
          {{}, false, Style::white}}},
        {"panel change mid-round",
         Style::red,
         {{{}, true, Style::green},
          {Style::white, true, Style::white},
          {{}, true, Style::blackAndWhite},
          {{}, false, Style::red}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the session is made, because a new session takes its starting style from
        // the settings. A fresh session for each case also keeps one round from running into the
        // next.
        settings->setValue("maskOverlayStyle", Renderer::rawValue(c.start));
        EditSession& s = newSession();
        qint64 version = s.maskVersion();
        for (const CycleStep& step : c.steps) {
            if (step.assign)
                s.setMaskOverlay(*step.assign);
            else
                s.cycleMaskOverlay();
            EXPECT_EQ(s.showMaskOverlay(), step.shown);
            EXPECT_EQ(s.maskOverlay(), step.style);
            EXPECT_EQ(Renderer::maskOverlayStyle.load(), step.style);
            EXPECT_EQ(settings->text("maskOverlayStyle"), Renderer::rawValue(step.style));
            // Compared with the version after the previous step, so each step is judged on its own
            // rise of 1 or 0.
            EXPECT_EQ(s.maskVersion(), version + (step.newRender ? 1 : 0));
            version = s.maskVersion();
        }
    }
}

} // namespace
