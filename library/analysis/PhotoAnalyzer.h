#pragma once

#include "catalog/PhotoAnalysis.h"
#include "imaging/Image.h"
#include "imaging/PointF.h"
#include "vision/FaceLandmarks.h"
#include "vision/ImageClassifier.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace lumivale::PhotoAnalyzer {

// What the analysis asks of the vision code; tests replace any of them with their own answers.
struct Vision {
    std::function<std::vector<ImageLabel>(const Image&, const std::vector<FaceLandmarks>&)> classify;
    // The faces with their landmarks, best first.
    std::function<std::vector<FaceLandmarks>(const Image&)> landmarks;
    // One rating (0..1) per face given, none for a face that could not be rated.
    std::function<std::vector<std::optional<double>>(const Image&, const std::vector<FaceLandmarks>&)> faceQualities;
    std::function<std::optional<QByteArray>(const Image&)> featurePrint;

    // The real ones: the heuristic labeller, dlib's landmarks, BRISQUE and our feature print.
    static Vision standard();
};

// An eye whose outline is flatter than this counts as closed. Set for the 68-point layout's six eye
// points, whose lids meet at about a tenth of the eye's width when closed and stand apart by a third
// when open; 0.2 is where blink detectors on this layout put the line.
constexpr double closedEyeLimit = 0.2;
// Faces narrower than this fraction of the picture are too small to judge eyes on.
constexpr double smallestEyeFace = 0.06;
constexpr int longestSide = 1024;

// Labels, sharpness, faces, face quality, closed eyes and feature print of an upright picture. Never
// fails: a part that cannot be worked out keeps its empty value. Any thread, several at once.
PhotoAnalysis analyze(const Image& image, const Vision& vision = Vision::standard());
// The same on the file's copy of at most 1024 pixels (its embedded preview when it has one); none when
// the file cannot be read.
std::optional<PhotoAnalysis> analyzeFile(const QString& path, const Vision& vision = Vision::standard());

// A high percentile of an 8 by 8 grid of mean local contrast (absolute Laplacian) on a grey copy of at
// most 512 pixels (at least 16 on each side), divided by 255. 0 or more.
double sharpness(const Image& image);
// The grey copy's size for a picture of that size.
std::pair<int, int> sharpnessCopySize(int width, int height);
// Height over width of the eye's outline (points in one unit on both axes); 1 (open) for fewer than 4
// points or an outline without width.
double eyeOpenness(const std::vector<PointF>& eye);

} // namespace lumivale::PhotoAnalyzer
