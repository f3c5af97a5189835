#include "render/AIMaskDetector.h"
#include "render/DenoisedLookup.h"

#include "EntryTestSupport.h"
#include "analysis/RenderServices.h"
#include "analysis/VisionMaskDetector.h"
#include "fixtures/FixtureImages.h"
#include "imaging/ColorSpace.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace lumivale {
namespace {

class MarkedDetector final : public AIMaskDetector {
public:
    explicit MarkedDetector(int width) : width(width) {}
    // The mask's width tells which detector answered: 3, 5 or 7 here, against 16 for the fallback.
    Image makeMask(AIMaskKind, const QString&) override { return Image(width, 1, 1); }
    int width;
};

// The seams go back to what the app installs, whatever a test left.
class RenderSeams : public ::testing::Test {
protected:
    void TearDown() override {
        // An installed detector would win over the default that install() sets next, so it has to
        // be dropped as well.
        AIMaskDetector::setInstance(nullptr);
        RenderServices::install();
    }
};

TEST_F(RenderSeams, DefaultDetectorIsMadeOnFirstUseAndInstalledOnesStay) {
    int made = 0;
    AIMaskDetector::setDefault([&] {
        ++made;
        return std::make_shared<MarkedDetector>(3);
    });
    EXPECT_EQ(made, 0);
    const auto first = AIMaskDetector::instance();
    EXPECT_EQ(AIMaskDetector::instance(), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first->makeMask(AIMaskKind::sky, "/a.jpg").width(), 3);

    // A detector a test installed outlives a new default; installing none brings the new default.
    const auto own = std::make_shared<MarkedDetector>(5);
    AIMaskDetector::setInstance(own);
    AIMaskDetector::setDefault([] { return std::make_shared<MarkedDetector>(7); });
    EXPECT_EQ(AIMaskDetector::instance(), own);
    AIMaskDetector::setInstance(nullptr);
    EXPECT_EQ(AIMaskDetector::instance()->makeMask(AIMaskKind::sky, "/a.jpg").width(), 7);

    // Without a default (or one that makes none) every kind gives the fallback image.
    for (const auto& make : {std::function<std::shared_ptr<AIMaskDetector>()>{},
                             std::function<std::shared_ptr<AIMaskDetector>()>([] { return nullptr; })}) {
        // A new default also displaces the detector the old one made; otherwise the 7-wide mask
        // would come back here.
        AIMaskDetector::setDefault(make);
        const Image found = AIMaskDetector::instance()->makeMask(AIMaskKind::subject, "/a.jpg");
        EXPECT_EQ(found.width(), 16);
        EXPECT_EQ(found.height(), 16);
    }

    // What the app installs: the vision detector.
    RenderServices::install();
    EXPECT_TRUE(dynamic_cast<VisionMaskDetector*>(AIMaskDetector::instance().get()));
}

TEST_F(RenderSeams, RendererFindsDenoisedImagesOnlyThroughTheLookup) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(path, 40, 30));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    const auto base = source->image(EditRecipe{}, 1.0, 0);
    ASSERT_TRUE(base);

    QString askedPath;
    double askedWidth = 0, askedHeight = 0;
    // The lambda refers to locals of this test, so it must not be called once they are gone;
    // install(nullptr) below removes it.
    DenoisedLookup::install([&](const QString& p, double w, double h) -> std::optional<Image> {
        askedPath = p;
        askedWidth = w;
        askedHeight = h;
        return entrytest::constantImage(int(w), int(h), 0.3f, 0.3f, 0.3f);
    });
    // At strength 100 none of the photo's own grain returns, so each colour channel is just 0.3
    // encoded, about 0.584.
    const auto clean = Renderer::aiDenoiseStage(*source, *base, 1.0, 100);
    ASSERT_TRUE(clean);
    EXPECT_EQ(askedPath, source->url());
    EXPECT_EQ(askedWidth, 40);
    EXPECT_EQ(askedHeight, 30);
    // The stage gives display-encoded values.
    EXPECT_NEAR(clean->pixel(20, 15)[1], imaging::srgbEncode(0.3f), 1e-5);

    DenoisedLookup::install(nullptr);
    EXPECT_FALSE(DenoisedLookup::image(path, 40, 30));
    // With no denoised picture the stage gives nothing rather than the undenoised base, which lets
    // a caller tell the two apart.
    EXPECT_FALSE(Renderer::aiDenoiseStage(*source, *base, 1.0, 100));
}

} // namespace
} // namespace lumivale
