/*
 * Checks how a compare pane decides which size to render and what it shows while that render is
 * under way. The first tests call the static rules for tier, crop share and scale directly. The
 * fixture tests put two photos into compare mode and build a real view whose render service is
 * replaced by one that blocks on a shared counter. By raising that counter a test chooses the
 * moment a render may finish, so it can look at the pane before, between and after results.
 * TearDown must raise it too, before it waits for the model to settle.
 */
#include "browser/ComparePane.h"
#include "browser/CompareView.h"
#include "BrowserTestSupport.h"

#include <QApplication>
#include <atomic>
#include <thread>

namespace lumivale {
namespace {

using testing::BrowserTest;

// The length needed is the pane's longer side times the display scale, divided by the crop share,
// and the smallest tier that covers it wins. For example 700 x 2 / 0.5 = 2800, which 2048 does not
// cover, so 3072 is taken. Beyond the largest tier the result stays at 4096, and an empty pane
// gets the smallest, 1024.
TEST(ComparePaneTiers, PixelsNeededPickTheFirstTierAtLeastAsLong) {
    struct Case {
        QSizeF pane;
        double displayScale;
        double cropShare;
        int tier;
    };
    const Case cases[] = {
        {{700, 500}, 2, 1, 1536},    // 1400 pixels needed
        {{700, 500}, 2, 0.5, 3072},  // a crop of half doubles it to 2800
        {{512, 300}, 2, 1, 1024},    // exactly a tier
        {{513, 300}, 2, 1, 1536},    // just past it
        {{2000, 900}, 2, 1, 4096},   // 4000
        {{2500, 900}, 2, 1, 4096},   // 5000: the largest tier
        {{100, 60}, 1, 0.02, 2048},  // a crop below 0.05 counts as 0.05: twenty times 100
        {{0, 0}, 2, 1, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 @%3 crop %4").arg(c.pane.width()).arg(c.pane.height()).arg(c.displayScale).arg(c.cropShare).toStdString());
        EXPECT_EQ(ComparePane::targetLongSide(c.pane, c.displayScale, c.cropShare), c.tier);
    }
}

// The height stays at 300, so the width alone is the long side. The tier moves at 1025, 1537, 2049
// and 3073; widths from 4097 to 4500 stay on the last tier and add no change. A fifth change would
// mean extra renders while a window is dragged wider.
TEST(ComparePaneTiers, ResizingChangesTheTierOnlyAcrossASteps) {
    int changes = 0;
    int last = ComparePane::targetLongSide({400, 300}, 1, 1);
    for (int width = 401; width <= 4500; ++width) {
        const int tier = ComparePane::targetLongSide({double(width), 300}, 1, 1);
        if (tier != last) ++changes;
        last = tier;
    }
    EXPECT_EQ(changes, 4); // past 1024, 1536, 2048 and 3072
}

// The crop share is the larger of the crop's width and height, so 0.5 by 0.3 gives 0.5, and it
// does not go below 0.05.
TEST(ComparePaneTiers, CropShareAndScale) {
    EditRecipe recipe;
    EXPECT_DOUBLE_EQ(ComparePane::cropShare(recipe), 1);
    recipe.geometry.crop.width = 0.5;
    recipe.geometry.crop.height = 0.3;
    EXPECT_DOUBLE_EQ(ComparePane::cropShare(recipe), 0.5);
    recipe.geometry.crop.width = 0.01;
    recipe.geometry.crop.height = 0.02;
    EXPECT_DOUBLE_EQ(ComparePane::cropShare(recipe), 0.05);
    // One side that is not a number makes the whole share 1, although the height is still 0.02
    // here. Without this the NaN would run on into the tier calculation.
    recipe.geometry.crop.width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(ComparePane::cropShare(recipe), 1);

    // The scale is the tier over the photo's long side: 1536 / 6000 = 0.256. A photo smaller than
    // the tier, or one of unknown size, gets 1, which also avoids dividing by zero.
    EXPECT_NEAR(ComparePane::renderScale(1536, {6000, 4000}), 0.256, 1e-12);
    EXPECT_DOUBLE_EQ(ComparePane::renderScale(1024, {800, 600}), 1); // never enlarged
    EXPECT_DOUBLE_EQ(ComparePane::renderScale(1024, {0, 0}), 1);
}

// Renders that wait until the test lets them finish; each returns an image as wide as its call number.
struct HeldRenders {
    // Both counters are shared pointers because the render function copies them, so a render still
    // running on another thread keeps them alive whatever happens to this struct.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> allowed = std::make_shared<std::atomic<int>>(0);

    ComparePane::Services services() const {
        // Starting from the real services leaves opening files as it is; only the rendering is
        // replaced.
        ComparePane::Services services = ComparePane::Services::real();
        services.render = [calls = calls, allowed = allowed](PhotoSource&, const EditRecipe&, double) {
            // Calls are numbered from 1 in the order they arrive, and call n waits until allowed
            // is at least n. Setting allowed to 2 therefore frees the first two calls and holds
            // the third.
            const int call = ++*calls;
            while (*allowed < call) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QImage image(call, 1, QImage::Format_RGB888);
            image.fill(Qt::gray);
            return std::optional<QImage>(image);
        };
        return services;
    }
};

class ComparePaneRender : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
        open(makeFolder("shoot", {"a.jpg", "b.jpg"}));
        model->selectAll();
        model->compareSelected();
        ASSERT_EQ(model->mode(), AppModel::Mode::compare);
    }
    // The held renders are let go first, because settling would otherwise wait for threads that
    // are themselves waiting for permission. The view goes before the model settles, so nothing
    // new is asked for meanwhile.
    void TearDown() override {
        *renders.allowed = 1 << 20;
        view.reset();
        ASSERT_TRUE(testing::settle(*model));
        BrowserTest::TearDown();
    }

    template <class Condition>
    bool waitFor(Condition condition) {
        // Events already queued, such as the show and resize of the view, are delivered before the
        // condition is first looked at.
        QCoreApplication::processEvents();
        return lumivale::testing::waitUntil(condition);
    }

    ComparePane* pane(int index) { return view->panes().at(index); }

    HeldRenders renders;
    std::unique_ptr<CompareView> view;
};

TEST_F(ComparePaneRender, ShowsTheThumbnailUntilTheRenderIsIn) {
    QImage thumbnail(8, 6, QImage::Format_RGB888);
    thumbnail.fill(Qt::red);
    model->thumbCache().insert(id("a.jpg"), new QImage(thumbnail));
    view = std::make_unique<CompareView>(*model, renders.services());
    view->resize(900, 500);
    view->show();
    // Two calls while none may finish means that both panes have a render running at the same
    // time, so what is checked next is the state before any result.
    ASSERT_TRUE(waitFor([&] { return *renders.calls >= 2; }));
    EXPECT_FALSE(pane(0)->showsRender());
    ASSERT_TRUE(pane(0)->shownImage());
    EXPECT_EQ(pane(0)->shownImage()->size(), thumbnail.size());
    EXPECT_FALSE(pane(1)->shownImage()); // no thumbnail in memory: the ground only

    *renders.allowed = 2;
    ASSERT_TRUE(waitFor([&] { return pane(0)->showsRender() && pane(1)->showsRender(); }));
    // The held renders are 1 pixel high and the thumbnail is 6, so the height tells them apart.
    // The width would be 1 or 2, depending on which pane's render started first.
    EXPECT_EQ(pane(0)->shownImage()->height(), 1);
}

// Calls 1 and 2 belong to the first renders of the two panes. Only pane a gets a new recipe, so
// call 3 is its second render and the image width shows which result was accepted.
TEST_F(ComparePaneRender, ALateRenderForAnOldRecipeIsDropped) {
    view = std::make_unique<CompareView>(*model, renders.services());
    view->resize(900, 500);
    view->show();
    ASSERT_TRUE(waitFor([&] { return *renders.calls >= 2; }));
    ComparePane* a = pane(0);
    const int first = a->rendersStarted();
    ASSERT_EQ(first, 1);

    // The recipe changes while the first render runs: its result must not be shown.
    EditRecipe changed = model->recipe(id("a.jpg"));
    changed.tone.exposure = 1;
    model->setRecipe(changed, id("a.jpg"));
    *renders.allowed = 2;
    ASSERT_TRUE(waitFor([&] { return a->rendersStarted() == 2; }));
    // By now the first result may have come back, but call 3 is still held, so the pane must not
    // claim to show a render.
    EXPECT_FALSE(a->showsRender());

    *renders.allowed = 3;
    ASSERT_TRUE(waitFor([&] { return a->showsRender(); }));
    EXPECT_EQ(a->shownImage()->width(), 3); // the third call: the render for the new recipe
}

TEST_F(ComparePaneRender, AResizeInsideOneTierRendersNothing) {
    *renders.allowed = 1 << 20;
    view = std::make_unique<CompareView>(*model, renders.services());
    view->resize(900, 500);
    view->show();
    ASSERT_TRUE(waitFor([&] { return pane(0)->showsRender(); }));
    const int before = pane(0)->rendersStarted();
    const double ratio = pane(0)->devicePixelRatioF();
    const int tier = ComparePane::targetLongSide(QSizeF(pane(0)->size()), ratio, 1);

    view->resize(920, 520);
    QApplication::processEvents();
    // Guards the premise: if the larger size fell into another tier, the unchanged render count
    // below would prove nothing.
    ASSERT_EQ(ComparePane::targetLongSide(QSizeF(pane(0)->size()), ratio, 1), tier);
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(pane(0)->rendersStarted(), before);

    // Two panes share 3400 pixels, about 1700 each, which calls for the 2048 tier at a display
    // scale of 1. Skipping over 1536 still costs one render, not one per tier.
    view->resize(3400, 520); // each pane now needs more than 1536 pixels
    QApplication::processEvents();
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(pane(0)->rendersStarted(), before + 1);
}

TEST_F(ComparePaneRender, AFileThatDoesNotOpenKeepsItsThumbnail) {
    QImage thumbnail(8, 6, QImage::Format_RGB888);
    thumbnail.fill(Qt::blue);
    model->thumbCache().insert(id("b.jpg"), new QImage(thumbnail));
    // The file is removed after the folder was opened, so the model still lists the photo and only
    // opening its source fails.
    ASSERT_TRUE(QFile::remove(photo("b.jpg").url()));
    *renders.allowed = 1 << 20;
    view = std::make_unique<CompareView>(*model, renders.services());
    view->resize(900, 500);
    view->show();
    ASSERT_TRUE(waitFor([&] { return pane(0)->showsRender(); }));
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_FALSE(pane(1)->sourceOpen());
    EXPECT_FALSE(pane(1)->showsRender());
    ASSERT_TRUE(pane(1)->shownImage());
    EXPECT_EQ(pane(1)->shownImage()->size(), thumbnail.size());
}

} // namespace
} // namespace lumivale
