// The preview's renders: one in flight, one waiting that newer requests replace, equal requests only
// repaint, late frames dropped.
#include "model/PreviewRenderer.h"

#include "browser/BrowserTestSupport.h"

#include <QSignalSpy>
#include <atomic>
#include <mutex>

namespace lumivale {
namespace {

using testing::BrowserTest;
using testing::settle;

// Renders a 4 x 2 image whose width tells the exposure it was asked for, holding while `held` is set.
struct BlockingRender {
    std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<double>> rendered = std::make_shared<std::vector<double>>();

    PreviewRenderer::RenderFunction function() const {
        return [held = held, lock = lock, rendered = rendered](const PreviewRenderer::Request& r) {
            while (*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard guard(*lock);
            rendered->push_back(r.recipe.tone.exposure);
            return std::optional<QImage>(QImage(int(r.recipe.tone.exposure) + 1, 2, QImage::Format_RGB32));
        };
    }
    std::vector<double> done() const {
        std::lock_guard guard(*lock);
        return *rendered;
    }
};

PreviewRenderer::Request exposure(double value, std::shared_ptr<PhotoSource> source = nullptr) {
    PreviewRenderer::Request r;
    r.source = std::move(source);
    r.recipe.tone.exposure = value;
    return r;
}

class PreviewRendererTest : public BrowserTest {};

TEST_F(PreviewRendererTest, TenRequestsInAFrameGiveOneFollowUpTheLast) {
    AppModel& model = start();
    BlockingRender fake;
    PreviewRenderer renderer(model, fake.function());
    QSignalSpy frames(&renderer, &PreviewRenderer::frameReady);

    *fake.held = true;
    for (int i = 1; i <= 10; ++i) renderer.request(exposure(i));
    EXPECT_TRUE(renderer.busy());
    *fake.held = false;
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(fake.done(), (std::vector<double>{1, 10}));
    EXPECT_EQ(renderer.rendersStarted(), 2);
    // The first frame still shows while the last renders; the last comes after it.
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames.last().at(0).value<PreviewRenderer::Frame>().image.width(), 11);
    EXPECT_EQ(frames.last().at(0).value<PreviewRenderer::Frame>().generation, renderer.generation());
}

TEST_F(PreviewRendererTest, AnEqualRequestRendersNothingAndRepaints) {
    AppModel& model = start();
    BlockingRender fake;
    PreviewRenderer renderer(model, fake.function());
    QSignalSpy repaints(&renderer, &PreviewRenderer::repaintRequested);
    renderer.request(exposure(2));
    ASSERT_TRUE(settle(model));
    renderer.request(exposure(2));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(renderer.rendersStarted(), 1);
    EXPECT_EQ(repaints.size(), 1);
    renderer.reset(); // a new photo or a cleared cache renders again
    renderer.request(exposure(2));
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(renderer.rendersStarted(), 2);
}

TEST_F(PreviewRendererTest, AFrameForAnotherPhotoIsDropped) {
    AppModel& model = start();
    BlockingRender fake;
    PreviewRenderer renderer(model, fake.function());
    QSignalSpy frames(&renderer, &PreviewRenderer::frameReady);
    const QString folder = makeFolder("p", {"a.jpg", "b.jpg"});
    const auto first = PhotoSource::open(folder + "/a.jpg");
    const auto second = PhotoSource::open(folder + "/b.jpg");
    ASSERT_TRUE(first && second);

    *fake.held = true;
    renderer.request(exposure(1, first));
    // The photo changes while the first render runs: its frame must not show over the new photo.
    renderer.request(exposure(5, second));
    *fake.held = false;
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().at(0).value<PreviewRenderer::Frame>().image.width(), 6);
}

TEST_F(PreviewRendererTest, AFailedRenderShowsNothing) {
    AppModel& model = start();
    PreviewRenderer renderer(model, [](const PreviewRenderer::Request&) { return std::optional<QImage>(); });
    QSignalSpy frames(&renderer, &PreviewRenderer::frameReady);
    renderer.request(exposure(1));
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames.first().at(0).value<PreviewRenderer::Frame>().image.isNull());
}

// A frame tells whether it was rendered for a zoomed view's region, and where that region lies.
TEST_F(PreviewRendererTest, AFrameSaysWhetherItIsARegion) {
    AppModel& model = start();
    BlockingRender fake;
    PreviewRenderer renderer(model, fake.function());
    std::vector<PreviewRenderer::Frame> frames;
    QObject::connect(&renderer, &PreviewRenderer::frameReady,
                     [&](const PreviewRenderer::Frame& f) { frames.push_back(f); });
    PreviewRenderer::Request whole = exposure(1);
    renderer.request(whole);
    ASSERT_TRUE(settle(model));
    PreviewRenderer::Request corner = exposure(2);
    corner.region = QRect(0, 0, 40, 20); // at the corner: no offset, still a part
    renderer.request(corner);
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_FALSE(frames[0].isRegion);
    EXPECT_TRUE(frames[1].isRegion);
    EXPECT_EQ(frames[1].offset, QPoint(0, 0));
}

} // namespace
} // namespace lumivale
