// The session's histogram of the shown render: measured off the UI thread at the preview scale, only the
// newest measurement lands, and never on another photo.
#include "EditSessionTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Holds the renders of one exposure until the test lets them go.
struct RenderGate {
    std::mutex lock; // guards everything below
    std::condition_variable changed;
    // Without a value nothing is held, because an empty optional is unequal to every exposure.
    std::optional<double> heldExposure;
    int waiting = 0;

    // Runs on the rendering worker and returns at once for any exposure that isn't held. The count
    // goes up before the wait, so a test can tell that the worker is parked; the wait gives up the
    // lock, so hold() and waitingCount() can get in meanwhile.
    void pass(const EditRecipe& recipe) {
        std::unique_lock<std::mutex> locked(lock);
        if (heldExposure != recipe.tone.exposure) return;
        ++waiting;
        changed.notify_all();
        changed.wait(locked, [&] { return heldExposure != recipe.tone.exposure; });
        --waiting;
    }
    // Any change of the value lets go the renders waiting for the former one, as each of them
    // checks its own exposure again after the wake-up.
    void hold(std::optional<double> exposure) {
        std::lock_guard<std::mutex> locked(lock);
        heldExposure = exposure;
        changed.notify_all();
    }
    int waitingCount() {
        std::lock_guard<std::mutex> locked(lock);
        return waiting;
    }
};

class EditSessionHistogramTest : public EditSessionTest {
protected:
    // The gate opens before the base class cleans up. A test that stops halfway at a failed
    // assertion may leave a worker parked, and nothing else would wake it.
    void TearDown() override {
        held->hold(std::nullopt);
        EditSessionTest::TearDown();
    }
    EditSession& heldSession() {
        EditSession::Services s = services();
        // The function owns a share of the gate, so a render still running on a worker never
        // depends on the fixture being alive.
        s.render = [held = held, render = render](PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                                  const std::optional<QString>& mask, double scale) {
            held->pass(recipe);
            return render->render(source, recipe, mode, mask, scale);
        };
        session = std::make_unique<EditSession>(*model, std::move(s));
        return *session;
    }
    static EditRecipe exposed(double exposure) {
        EditRecipe recipe;
        recipe.tone.exposure = exposure;
        return recipe;
    }
    // Renders directly, past the gate and the recorder: it can't block on a held exposure and
    // doesn't add to the calls a test counts. A photo must be shown, since the source is
    // dereferenced.
    std::optional<Histogram> expected(const EditRecipe& recipe, double scale) const {
        const auto image = Renderer::render(*session->source(), recipe, GeometryMode::final, std::nullopt, scale);
        return image ? Histogram::measure(*image) : std::nullopt;
    }

    std::shared_ptr<RenderGate> held = std::make_shared<RenderGate>();
};

TEST_F(EditSessionHistogramTest, MeasuresTheShownRecipeAtThePreviewScale) {
    EditSession& s = heldSession();
    show(jpegPhoto("A", "a.jpg", 400, 300));
    // Set after the photo is shown and before measuring; at 0.5 the 400 by 300 photo is measured
    // at about 200 by 150.
    s.previewScale = 0.5;
    EditRecipe recipe = exposed(0.7);
    // With a mask in the recipe there is something an overlay could be drawn for, which gives the
    // check for no mask below its meaning.
    Mask brush;
    brush.id = "M";
    brush.kind = "brush";
    recipe.masks.push_back(brush);
    s.measureHistogram(recipe);
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(s.histogram());
    EXPECT_TRUE(*s.histogram() == *expected(recipe, 0.5));
    const auto calls = render->taken();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].recipe, recipe);
    EXPECT_EQ(calls[0].mode, GeometryMode::final);
    EXPECT_FALSE(calls[0].mask); // no overlay tints what is measured
    EXPECT_DOUBLE_EQ(calls[0].scale, 0.5);

    // A render that gives nothing clears it.
    render->setFailing(true);
    // A histogram is in place from the measurement above, so an empty result shows that the
    // failure removed it.
    s.measureHistogram(exposed(1));
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(s.histogram());
}

TEST_F(EditSessionHistogramTest, RendersThroughTheShownSourcesPreviewCacheWhenGiven) {
    // Both are shared with the function that runs on a worker, so they last as long as it does.
    auto asked = std::make_shared<std::vector<std::pair<PreviewCache*, double>>>();
    auto lock = std::make_shared<std::mutex>();
    EditSession::Services withCache = services();
    withCache.renderShown = [asked, lock](PhotoSource& source, PreviewCache& cache, const EditRecipe& recipe,
                                          double scale) {
        {
            // The lock covers the record only and is given up before the render.
            std::lock_guard<std::mutex> locked(*lock);
            asked->emplace_back(&cache, scale);
        }
        return Renderer::render(source, recipe, GeometryMode::final, std::nullopt, scale, cache);
    };
    session = std::make_unique<EditSession>(*model, std::move(withCache));
    EditSession& s = *session;
    show(jpegPhoto("A", "a.jpg", 400, 300));
    // Throws away what was recorded while the photo was shown, so the last check sees the
    // measurement alone.
    render->taken();
    s.previewScale = 0.5;
    s.measureHistogram(exposed(0.4));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(s.histogram());
    EXPECT_TRUE(*s.histogram() == *expected(exposed(0.4), 0.5));
    ASSERT_EQ(asked->size(), 1u);
    // Compares addresses: it has to be the session's own cache, not an equal one.
    EXPECT_EQ(asked->front().first, s.previewCache().get());
    EXPECT_DOUBLE_EQ(asked->front().second, 0.5);
    EXPECT_TRUE(render->taken().empty());
}

TEST_F(EditSessionHistogramTest, OnlyTheNewestMeasurementLands) {
    EditSession& s = heldSession();
    show(jpegPhoto("A", "a.jpg", 400, 300));
    held->hold(-4);
    s.measureHistogram(exposed(-4)); // held on its worker
    // The first measurement must be inside its render before the second is asked for; otherwise
    // the two might not overlap at all.
    ASSERT_TRUE(waitUntil([&] { return held->waitingCount() == 1; }));
    s.measureHistogram(exposed(1));
    const auto bright = expected(exposed(1), s.previewScale);
    ASSERT_TRUE(bright);
    ASSERT_TRUE(waitUntil([&] { return s.histogram().has_value(); }));
    EXPECT_TRUE(*s.histogram() == *bright);
    held->hold(std::nullopt); // the older, darker one finishes last
    // Settling lets the older result arrive, so the check after it proves the result was dropped
    // and isn't just late.
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(s.histogram());
    EXPECT_TRUE(*s.histogram() == *bright);
}

TEST_F(EditSessionHistogramTest, AnotherPhotoOrNoSourceGetsNoStaleHistogram) {
    EditSession& s = heldSession();
    show(jpegPhoto("A", "a.jpg", 400, 300));
    held->hold(2);
    s.measureHistogram(exposed(2));
    ASSERT_TRUE(waitUntil([&] { return held->waitingCount() == 1; }));
    show(jpegPhoto("B", "b.jpg", 300, 200));
    held->hold(std::nullopt);
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(s.histogram()); // A's measurement never lands on B

    // A dropped measurement doesn't block later ones: the new photo can be measured as usual.
    s.measureHistogram(exposed(0));
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(s.histogram());
    s.load(std::nullopt);
    s.measureHistogram(exposed(0)); // nothing shown: none at once
    // Read without settling, so the histogram has to be cleared inside the call.
    EXPECT_FALSE(s.histogram());
}

} // namespace
