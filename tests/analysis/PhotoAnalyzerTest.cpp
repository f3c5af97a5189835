/*
 * Checks how PhotoAnalyzer turns a picture into sharpness, labels, face count, face quality,
 * closed eyes and a feature print. The static helpers are tested directly on sizes, pictures and
 * points. The analyze tests start from quiet(), a Vision whose functions find nothing, and replace
 * just the functions a case needs, so each result can be traced to its stub. The last test runs
 * analyze on a real portrait without passing a Vision.
 */
#include "analysis/PhotoAnalyzer.h"

#include "support/Portrait.h"
#include "support/TestImages.h"
#include "vision/FaceLandmarker.h"
#include "vision/FeaturePrinter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// A face on a picture 1000 pixels wide, `width` of it wide, whose eyes have the given openness.
FaceLandmarks faceWithEyes(double width, double left, double right) {
    // The box is measured in pixels of a picture 1000 wide, so a width of 0.06 becomes 60 pixels.
    // The fraction only holds when the face is analyzed with a picture of that width.
    FaceLandmarks face;
    face.bounds = {100, 100, width * 1000, width * 1200};
    // All 68 landmarks start at one spot; only the twelve eye points are then given a shape.
    face.points.assign(68, PointF{200, 200});
    auto eye = [&](std::size_t first, double x0, double openness) {
        const double w = face.bounds.width / 4, y = 150;
        // The lids lie openness * w / 2 above and below the corners, so the outline is openness *
        // w high and w wide, and its aspect is exactly the openness asked for.
        const PointF outline[6] = {{x0, y},
                                   {x0 + w / 3, y - openness * w / 2},
                                   {x0 + 2 * w / 3, y - openness * w / 2},
                                   {x0 + w, y},
                                   {x0 + 2 * w / 3, y + openness * w / 2},
                                   {x0 + w / 3, y + openness * w / 2}};
        for (std::size_t i = 0; i < 6; ++i) face.points[first + i] = outline[i];
    };
    // The first openness fills points 36 to 41 and the second 42 to 47, the two eye outlines of
    // the 68-point layout.
    eye(36, 110, left);
    eye(42, 150, right);
    return face;
}

PhotoAnalyzer::Vision quiet() {
    PhotoAnalyzer::Vision v;
    v.classify = [](const Image&, const std::vector<FaceLandmarks>&) { return std::vector<ImageLabel>{}; };
    v.landmarks = [](const Image&) { return std::vector<FaceLandmarks>{}; };
    v.faceQualities = [](const Image&, const std::vector<FaceLandmarks>& faces) {
        // One empty rating for each face, so faces stay counted but unrated.
        return std::vector<std::optional<double>>(faces.size());
    };
    v.featurePrint = [](const Image&) { return std::optional<QByteArray>(); };
    return v;
}

// The stubs ignore the pixels. The width matters, because it turns a face's box into the fraction
// that the closed-eye test uses.
const Image picture = constantImage(1000, 800, 0.3f, 0.3f, 0.3f);

} // namespace

TEST(PhotoAnalyzer, SharpnessCopySizes) {
    // The longer side is reduced to at most 512 and each side is at least 16. For 5000 x 40 the
    // scale is 512 / 5000, which leaves a height of about 4, raised to 16; 300 x 200 stays as it
    // is.
    const struct {
        int w, h, copyW, copyH;
    } cases[] = {{8, 8, 16, 16}, {4000, 3000, 512, 384}, {1, 1, 16, 16}, {300, 200, 300, 200}, {5000, 40, 512, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(PhotoAnalyzer::sharpnessCopySize(c.w, c.h), std::make_pair(c.copyW, c.copyH)) << c.w << "x" << c.h;
}

TEST(PhotoAnalyzer, SharpnessMeasuresLocalContrast) {
    EXPECT_EQ(PhotoAnalyzer::sharpness(constantImage(640, 480, 0.4f, 0.4f, 0.4f)), 0);
    EXPECT_EQ(PhotoAnalyzer::sharpness(Image()), 0);
    auto checks = [](int size) {
        return opaqueImage(600, 400, [size](int x, int y, int) { return ((x / size + y / size) % 2) ? 0.8f : 0.05f; });
    };
    const double fine = PhotoAnalyzer::sharpness(checks(3)), coarse = PhotoAnalyzer::sharpness(checks(40));
    EXPECT_GT(fine, 0.1);
    EXPECT_GT(fine, coarse * 3); // fewer edges in every cell
    EXPECT_GT(PhotoAnalyzer::sharpness(checks(1)), 0);
    // A tiny picture still has interior pixels in every cell.
    EXPECT_GT(PhotoAnalyzer::sharpness(opaqueImage(8, 8, [](int x, int y, int) { return float((x + y) % 2); })), 0);
}

TEST(PhotoAnalyzer, EyeOpennessIsTheOutlinesAspect) {
    // Three points are too few for an outline and, in the next check, four points in a column have
    // no width. Both read as 1, fully open, so an eye that can't be measured is not taken for a
    // closed one.
    EXPECT_EQ(PhotoAnalyzer::eyeOpenness({{0, 0}, {1, 0.5}, {2, 0}}), 1.0);
    EXPECT_EQ(PhotoAnalyzer::eyeOpenness({{1, 0}, {1, 0.5}, {1, 1}, {1, 2}}), 1.0);
    // Height over width of the points' extent: y runs from -0.1 to 0.2 and x from 0 to 3.
    EXPECT_DOUBLE_EQ(PhotoAnalyzer::eyeOpenness({{0, 0}, {1, -0.1}, {3, 0}, {2, 0.2}}), 0.3 / 3);
}

TEST(PhotoAnalyzer, FacesQualityAndClosedEyes) {
    const double limit = PhotoAnalyzer::closedEyeLimit, below = limit * 0.9;
    struct Case {
        const char* name;
        std::vector<FaceLandmarks> faces;
        std::vector<std::optional<double>> ratings;
        qint64 faceCount;
        std::optional<double> quality;
        bool closed;
    };
    FaceLandmarks bare = faceWithEyes(0.2, below, below);
    // Keeps the box but drops the points, for a face that is counted though its eyes can't be
    // judged.
    bare.points.clear();
    // Quality is the lowest rating present, and the longer of the two lists gives the face count.
    // Eyes count as closed when one face wider than 0.06 of the picture has both eyes strictly
    // below the limit, so an eye exactly at the limit keeps the result open.
    const Case cases[] = {
        {"no faces", {}, {}, 0, std::nullopt, false},
        {"worst face counts", {faceWithEyes(0.2, 1, 1), faceWithEyes(0.2, 1, 1)}, {0.7, 0.3}, 2, 0.3, false},
        {"unrated face", {faceWithEyes(0.2, 1, 1)}, {std::nullopt}, 1, std::nullopt, false},
        {"more ratings than landmarks", {}, {0.5, 0.4, std::nullopt}, 3, 0.4, false},
        {"exactly 0.06 wide", {faceWithEyes(0.06, below, below)}, {}, 1, std::nullopt, false},
        {"0.061 wide", {faceWithEyes(0.061, below, below)}, {}, 1, std::nullopt, true},
        {"one eye at the limit", {faceWithEyes(0.2, below, limit)}, {}, 1, std::nullopt, false},
        {"right eye at the limit", {faceWithEyes(0.2, limit, below)}, {}, 1, std::nullopt, false},
        {"second face closed", {faceWithEyes(0.2, 0.4, 0.4), faceWithEyes(0.2, below, below)}, {}, 2, std::nullopt, true},
        {"no landmarks", {bare}, {}, 1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        PhotoAnalyzer::Vision v = quiet();
        v.landmarks = [&](const Image&) { return c.faces; };
        v.faceQualities = [&](const Image&, const std::vector<FaceLandmarks>&) { return c.ratings; };
        const PhotoAnalysis a = PhotoAnalyzer::analyze(picture, v);
        EXPECT_EQ(a.faces, c.faceCount) << c.name;
        EXPECT_EQ(a.faceQuality, c.quality) << c.name;
        EXPECT_EQ(a.eyesClosed, c.closed) << c.name;
    }
}

TEST(PhotoAnalyzer, LabelsAreTheTenMostConfidentAboveATenth) {
    PhotoAnalyzer::Vision v = quiet();
    v.classify = [](const Image&, const std::vector<FaceLandmarks>&) {
        std::vector<ImageLabel> labels{{"at_a_tenth", 0.1f}, {"tied_first", 0.5f}, {"tied_second", 0.5f}};
        // Confidences run from 0.11 to 0.22. After the two ties at 0.5, which keep their order,
        // eight places remain for label 11 down to label 4; labels 0 to 3 pass the threshold but
        // fall outside the ten. The label at exactly 0.1 is dropped, and underscores become
        // spaces.
        for (int i = 0; i < 12; ++i) labels.push_back({QString("label_%1").arg(i), 0.11f + 0.01f * float(i)});
        return labels;
    };
    const QStringList labels = PhotoAnalyzer::analyze(picture, v).labels;
    EXPECT_EQ(labels, (QStringList{"tied first", "tied second", "label 11", "label 10", "label 9", "label 8", "label 7",
                                   "label 6", "label 5", "label 4"}));
}

TEST(PhotoAnalyzer, AFailingStepKeepsItsEmptyValueOnly) {
    PhotoAnalyzer::Vision v = quiet();
    // The exception must stay inside analyze: faces keeps its empty value while labels, print and
    // sharpness are still filled in.
    v.landmarks = [](const Image&) -> std::vector<FaceLandmarks> { throw std::runtime_error("dlib refused"); };
    v.classify = [](const Image&, const std::vector<FaceLandmarks>&) { return std::vector<ImageLabel>{{"sky", 0.9f}}; };
    v.featurePrint = [](const Image&) { return std::optional<QByteArray>("print"); };
    // A flat picture has sharpness 0, so checks are needed to show that this step still ran.
    const Image checks = opaqueImage(200, 100, [](int x, int y, int) { return float((x / 4 + y / 4) % 2); });
    const PhotoAnalysis a = PhotoAnalyzer::analyze(checks, v);
    EXPECT_EQ(a.faces, 0);
    EXPECT_EQ(a.labels, QStringList{"sky"});
    EXPECT_EQ(a.print, QByteArray("print"));
    EXPECT_GT(a.sharpness, 0);

    v.featurePrint = [](const Image&) -> std::optional<QByteArray> { throw std::runtime_error("no print"); };
    EXPECT_FALSE(PhotoAnalyzer::analyze(checks, v).print);
    EXPECT_FALSE(PhotoAnalyzer::analyzeFile("/nowhere/missing.jpg", v));
}

TEST(PhotoAnalyzer, ThePortraitWithTheRealVisionCode) {
    const Image portrait = lumivale::testing::portrait();
    ASSERT_FALSE(portrait.isEmpty());
    // Her open eyes measure well above the closed-eye limit.
    const auto faces = FaceLandmarker::find(portrait);
    ASSERT_EQ(faces.size(), 1u);
    for (FaceRegion eye : {FaceRegion::leftEye, FaceRegion::rightEye}) {
        std::vector<PointF> points = faces[0].region(eye);
        // Dividing both coordinates by the same width leaves the aspect, and so the openness,
        // unchanged.
        for (PointF& p : points) p = {p.x / faces[0].bounds.width, p.y / faces[0].bounds.width};
        EXPECT_GT(PhotoAnalyzer::eyeOpenness(points), PhotoAnalyzer::closedEyeLimit * 1.2);
    }
    const PhotoAnalysis a = PhotoAnalyzer::analyze(portrait);
    EXPECT_EQ(a.faces, 1);
    ASSERT_TRUE(a.faceQuality);
    EXPECT_GT(*a.faceQuality, 0);
    EXPECT_LE(*a.faceQuality, 1);
    EXPECT_FALSE(a.eyesClosed);
    EXPECT_TRUE(a.labels.contains("people"));
    EXPECT_TRUE(a.labels.contains("portrait"));
    EXPECT_GT(a.sharpness, 0);
    ASSERT_TRUE(a.print);
    // The print must also be in a form that FeaturePrinter can read back.
    EXPECT_TRUE(FeaturePrinter::restore(*a.print));
}
