/*
 * Checks how the detector turns a mask kind and a photo's path into a one-channel mask. Counted
 * supplies steps that read, find or fail on demand, so the first two tests can count the work and
 * see failures become a small black image. The third test gives a default-built detector real
 * files, and the last calls the edge refinement directly.
 */
#include "analysis/VisionMaskDetector.h"

#include "fixtures/FixtureImages.h"
#include "recipe/EditRecipe.h"
#include "recipe/Mask.h"
#include "render/PhotoSource.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>

using namespace lumivale;

namespace {

Image white(int w, int h) {
    Image image(w, h, 1);
    std::fill(image.mutableData(), image.mutableData() + image.floatCount(), 1.0f);
    return image;
}

// Size and content must both match: 16 × 16 with a highest value of 0. The masks Counted finds are
// all white, so they cannot pass for it.
bool isFallback(const Image& image) {
    return image.width() == 16 && image.height() == 16 &&
           *std::max_element(image.data(), image.data() + image.floatCount()) == 0.0f;
}

Mask maskOf(const char* kind, std::int64_t person = 0) {
    Mask m(kind);
    m.kind = kind;
    m.person = person;
    return m;
}

// Steps that read a grey copy of the asked size and find two people.
struct Counted {
    // people counts runs of the person step below, not of the people step, which counts nothing.
    std::atomic<int> reads{0}, people{0};
    std::vector<int> longest;
    VisionMaskDetector::Steps steps() {
        VisionMaskDetector::Steps s;
        // The lambdas that count hold a bare pointer to this object, so it must outlive any
        // detector still using its steps.
        s.read = [this](const QString&, int side) -> std::optional<Image> {
            ++reads;
            longest.push_back(side);
            return lumivale::testing::constantImage(side, side * 2 / 3, 0.5f, 0.5f, 0.5f);
        };
        s.sky = [](const Image& copy) -> std::optional<Image> { return white(copy.width(), copy.height()); };
        // The steps fail in three ways: this one and subject throw different exception types,
        // while person answers nullopt above number 2.
        s.faceParts = [](AIMaskKind, const Image&) -> std::optional<Image> { throw cv::Exception(); };
        s.subject = [](const Image&) -> std::optional<Image> { throw std::runtime_error("no seeds"); };
        s.people = [](const Image&) -> std::optional<Image> { return white(40, 30); };
        s.person = [this](const Image&, int number) -> std::optional<Image> {
            ++people;
            if (number > 2) return std::nullopt;
            return white(40, 30);
        };
        return s;
    }
};

} // namespace

TEST(VisionMaskDetector, EachKindFromItsCopyOrTheFallback) {
    Counted counted;
    VisionMaskDetector detector(counted.steps());
    const struct {
        AIMaskKind kind;
        int side;
        bool found;
    } cases[] = {
        {AIMaskKind::sky, 320, true},        {AIMaskKind::people, 1536, true},  {AIMaskKind::person2, 1536, true},
        {AIMaskKind::person3, 1536, false},  {AIMaskKind::skin, 1536, false},   {AIMaskKind::subject, 1536, false},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the comparison asks for exactly one read, at this kind's own
        // side length.
        counted.longest.clear();
        const Image mask = detector.makeMask(c.kind, "/p/a.jpg");
        EXPECT_EQ(counted.longest, std::vector<int>{c.side}) << rawValue(c.kind).toStdString();
        EXPECT_EQ(isFallback(mask), !c.found) << rawValue(c.kind).toStdString();
        EXPECT_EQ(mask.channels(), 1);
    }
}

TEST(VisionMaskDetector, AMissingPersonIsStoredOnceAsTheFallback) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(path, 64, 48));
    auto counted = std::make_shared<Counted>();
    AIMaskDetector::setInstance(std::make_shared<VisionMaskDetector>(counted->steps()));
    auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EditRecipe r;
    r.masks = {maskOf("people", 3)};
    // The first call runs the person step, which finds nobody for number 3; the second must use
    // the stored fallback, so people stays at 1.
    source->prepareAIMasks(r);
    source->prepareAIMasks(r);
    EXPECT_EQ(counted->people, 1);
    const auto person3 = source->aiMaskImage(AIMaskKind::person3);
    ASSERT_TRUE(person3);
    EXPECT_TRUE(isFallback(*person3));
    // Passing null brings back a VisionMaskDetector as the shared instance, so later tests do not
    // go on using the counting steps.
    AIMaskDetector::setInstance(nullptr);
    EXPECT_TRUE(dynamic_cast<VisionMaskDetector*>(AIMaskDetector::instance().get()));
}

TEST(VisionMaskDetector, OddPicturesGiveTheFallbackNotACrash) {
    QTemporaryDir dir;
    const QString tiny = dir.filePath("tiny.jpg"), flat = dir.filePath("flat.jpg"), junk = dir.filePath("junk.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(tiny, 3, 2));
    ASSERT_TRUE(fixtures::writeJPEG(flat, 64, 48));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xff\xd8\xff not really");
    f.close();
    VisionMaskDetector detector;
    for (const QString& path : {tiny, junk, dir.filePath("missing.jpg")})
        for (AIMaskKind kind : allAIMaskKinds()) {
            const Image mask = detector.makeMask(kind, path);
            EXPECT_TRUE(isFallback(mask)) << path.toStdString() << " " << rawValue(kind).toStdString();
        }
    for (AIMaskKind kind : allAIMaskKinds()) {
        // Either a found mask or the fallback will do here: the test asks only for a non-empty
        // image with one channel.
        const Image mask = detector.makeMask(kind, flat);
        EXPECT_FALSE(mask.isEmpty()) << rawValue(kind).toStdString();
        EXPECT_EQ(mask.channels(), 1);
    }
}

TEST(VisionMaskDetector, RefinedMasksFollowTheCopysEdges) {
    // A quarter-size cut-out of a sharp-edged square: brought up to size, its edge is as sharp as the square's.
    const Image copy = lumivale::testing::opaqueImage(400, 300, [](int x, int y, int) {
        return x >= 100 && x < 300 && y >= 80 && y < 220 ? 0.8f : 0.05f;
    });
    Image rough(100, 75, 1);
    // Scaled by four, columns 25 to 75 and rows 20 to 55 land on 100 to 300 and 80 to 220, the
    // square in the copy.
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x) *rough.mutablePixel(x, y) = x >= 25 && x < 75 && y >= 20 && y < 55 ? 1.0f : 0.0f;
    const Image refined = VisionMaskDetector::refined(rough, copy);
    ASSERT_EQ(refined.width(), 400);
    ASSERT_EQ(refined.height(), 300);
    EXPECT_GT(*refined.pixel(200, 150), 0.9f);
    // Columns 102 and 97 lie two pixels inside and three outside the edge at 100, nearer than the
    // four pixels one rough pixel spans.
    EXPECT_GT(*refined.pixel(102, 150), 0.85f);
    EXPECT_LT(*refined.pixel(97, 150), 0.15f);
    EXPECT_LT(*refined.pixel(20, 20), 0.05f);
}
