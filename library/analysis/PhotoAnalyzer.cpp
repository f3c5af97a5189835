/*
 * Turns one picture into labels, sharpness, face results and a feature print. analyze() runs the
 * steps one after another, each behind attemptStep, so a step that throws costs only its own part.
 * The landmarks must come first, because labelling, face rating and the closed-eye test all work
 * from those faces. The vision steps go through the Vision functions passed in, while sharpness()
 * and eyeOpenness() calculate directly from pixels and points.
 */
#include "analysis/PhotoAnalyzer.h"

#include "render/Thumbnailer.h"
#include "vision/FaceLandmarker.h"
#include "vision/FaceQuality.h"
#include "vision/FeaturePrinter.h"
#include "vision/GreyBitmap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace lumivale::PhotoAnalyzer {

namespace {

constexpr int maximumLabels = 10;
constexpr float leastConfidence = 0.1f;

// Runs one step of the analysis; a step that throws leaves the empty value.
template <class T, class F>
T attemptStep(F&& step) {
    // Catches std::exception and what derives from it, cv::Exception included. The empty value is
    // T{}: 0, an empty list or none.
    try {
        return step();
    } catch (const std::exception&) {
        return T{};
    }
}

QStringList labelsOf(std::vector<ImageLabel> found) {
    // Written as a negated comparison so that a NaN confidence is removed too; left in, it would
    // break the ordering the sort relies on.
    std::erase_if(found, [](const ImageLabel& l) { return !(l.confidence > leastConfidence); });
    // Stable, so labels of equal confidence keep the classifier's order, also where the limit of
    // ten cuts between them.
    std::stable_sort(found.begin(), found.end(),
                     [](const ImageLabel& a, const ImageLabel& b) { return a.confidence > b.confidence; });
    QStringList labels;
    for (const ImageLabel& label : found) {
        if (labels.size() == maximumLabels) break;
        labels.append(QString(label.identifier).replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    return labels;
}

// One face with both eyes closed is enough; a wink does not count. In a picture 1000 pixels wide,
// a face must be wider than 60 pixels to be judged.
bool closedEyes(const std::vector<FaceLandmarks>& faces, int imageWidth) {
    for (const FaceLandmarks& face : faces) {
        if (!(face.bounds.width / imageWidth > smallestEyeFace) || !face.hasLandmarks()) continue;
        std::vector<PointF> left = face.region(FaceRegion::leftEye), right = face.region(FaceRegion::rightEye);
        if (left.empty() || right.empty()) continue;
        // In units of the face's width on both axes, so the ratio is the eye's own shape.
        for (auto* eye : {&left, &right})
            for (PointF& p : *eye) p = {(p.x - face.bounds.x) / face.bounds.width, (p.y - face.bounds.y) / face.bounds.width};
        // An eye 0.30 wide and 0.045 high has openness 0.15, below the limit of 0.2.
        if (eyeOpenness(left) < closedEyeLimit && eyeOpenness(right) < closedEyeLimit) return true;
    }
    return false;
}

} // namespace

Vision Vision::standard() {
    Vision v;
    v.classify = ImageClassifier::classify;
    v.landmarks = FaceLandmarker::find;
    // Adds an entry for every face, rated or not, so the list's length equals the number of faces.
    v.faceQualities = [](const Image& image, const std::vector<FaceLandmarks>& faces) {
        std::vector<std::optional<double>> ratings;
        for (const FaceLandmarks& face : faces) ratings.push_back(FaceQuality::rate(image, face.bounds));
        return ratings;
    };
    v.featurePrint = FeaturePrinter::print;
    return v;
}

PhotoAnalysis analyze(const Image& image, const Vision& vision) {
    PhotoAnalysis result;
    result.sharpness = attemptStep<double>([&] { return sharpness(image); });
    if (image.isEmpty()) return result;
    const auto faces = attemptStep<std::vector<FaceLandmarks>>([&] { return vision.landmarks(image); });
    result.labels = labelsOf(attemptStep<std::vector<ImageLabel>>([&] { return vision.classify(image, faces); }));
    const auto ratings = attemptStep<std::vector<std::optional<double>>>([&] { return vision.faceQualities(image, faces); });
    // The worst rated face decides: ratings of 0.7, none and 0.4 give 0.4. Without a single rating
    // the quality stays none.
    for (const auto& rating : ratings)
        if (rating) result.faceQuality = std::min(result.faceQuality.value_or(*rating), *rating);
    // The larger count is used so that a rating step that threw, and so left an empty list, does
    // not turn found faces into 0.
    result.faces = qint64(std::max(ratings.size(), faces.size()));
    result.eyesClosed = closedEyes(faces, image.width());
    result.print = attemptStep<std::optional<QByteArray>>([&] { return vision.featurePrint(image); });
    return result;
}

std::optional<PhotoAnalysis> analyzeFile(const QString& path, const Vision& vision) {
    const std::optional<Image> image = Thumbnailer::downsampledImage(path, longestSide, false);
    if (!image || image->isEmpty()) return std::nullopt;
    return analyze(*image, vision);
}

// The scale never enlarges, but the floor of 16 can, and it may change the proportions: 4096 x 64
// is scaled by 0.125 to 512 x 8 and comes out as 512 x 16.
std::pair<int, int> sharpnessCopySize(int width, int height) {
    const int m = std::max(width, height);
    const double s = std::min(1.0, 512.0 / (m < 2 ? 1 : m));
    return {std::max(16, int(s * width)), std::max(16, int(s * height))};
}

double sharpness(const Image& image) {
    if (image.isEmpty()) return 0;
    const auto [W, H] = sharpnessCopySize(image.width(), image.height());
    // The matrix below wraps this buffer without copying it, so the buffer must live until the
    // resize is done.
    std::vector<std::uint8_t> grey = greyBitmap(image);
    cv::Mat full(image.height(), image.width(), CV_8UC1, grey.data());
    cv::Mat copy;
    const bool reducing = W <= image.width() && H <= image.height();
    cv::resize(full, copy, cv::Size(W, H), 0, 0, reducing ? cv::INTER_AREA : cv::INTER_LINEAR);

    std::array<double, 64> sums{};
    std::array<int, 64> counts{};
    // The outermost pixels are left out because the Laplacian needs a neighbour on all four sides.
    for (int y = 1; y < H - 1; ++y) {
        const std::uint8_t* above = copy.ptr<std::uint8_t>(y - 1);
        const std::uint8_t* row = copy.ptr<std::uint8_t>(y);
        const std::uint8_t* below = copy.ptr<std::uint8_t>(y + 1);
        const int cellRow = 8 * y / H;
        for (int x = 1; x < W - 1; ++x) {
            // Reaches 4 x 255 = 1020 for a white pixel among black ones, so the final result can
            // exceed 1.
            const int contrast = std::abs(4 * row[x] - row[x - 1] - row[x + 1] - above[x] - below[x]);
            const int cell = cellRow * 8 + 8 * x / W;
            sums[std::size_t(cell)] += contrast;
            counts[std::size_t(cell)] += 1;
        }
    }
    std::array<double, 64> means{};
    for (std::size_t i = 0; i < 64; ++i) means[i] = counts[i] > 0 ? sums[i] / counts[i] : 0;
    std::sort(means.begin(), means.end());
    // Index 56 of 64 ascending means is the eighth largest. A sharp subject filling an eighth of
    // the grid is enough for a high value, while one or two busy cells are not.
    return means[56] / 255.0;
}

double eyeOpenness(const std::vector<PointF>& eye) {
    // Answering open when the outline cannot be judged keeps such an eye from counting as closed.
    if (eye.size() < 4) return 1.0;
    double minX = eye[0].x, maxX = eye[0].x, minY = eye[0].y, maxY = eye[0].y;
    for (const PointF& p : eye) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (!(maxX > minX)) return 1.0;
    return (maxY - minY) / (maxX - minX);
}

} // namespace lumivale::PhotoAnalyzer
