#include "vision/HorizonDetector.h"

#include "imaging/Resample.h"
#include "vision/GreyBitmap.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumivale::HorizonDetector {

namespace {

constexpr int longestSide = 1024;
constexpr double maxTilt = 20;    // degrees either way of level
constexpr double binWidth = 0.5;  // degrees
constexpr int bins = int(2 * maxTilt / binWidth);

// The grey picture, at most longestSide on its long side.
cv::Mat greyPicture(const Image& image) {
    Image small = image;
    if (std::max(image.width(), image.height()) > longestSide) {
        int w = 0, h = 0;
        imaging::fitLongSide(image.width(), image.height(), longestSide, w, h);
        small = imaging::lanczosResize(image, w, h);
    }
    std::vector<std::uint8_t> grey = greyBitmap(small);
    if (grey.empty()) return {};
    return cv::Mat(small.height(), small.width(), CV_8UC1, grey.data()).clone();
}

struct Segment {
    double degrees;
    double length;
};

} // namespace

std::optional<double> angle(const Image& image) {
    if (image.isEmpty()) return std::nullopt;
    const cv::Mat grey = greyPicture(image);
    if (grey.empty() || grey.cols < 16 || grey.rows < 16) return std::nullopt;
    const int side = std::max(grey.cols, grey.rows);

    cv::Mat smooth, edges;
    cv::GaussianBlur(grey, smooth, cv::Size(5, 5), 1.2);
    cv::Canny(smooth, edges, 40, 120);
    std::vector<cv::Vec4i> lines;
    const double minLength = std::max(24.0, 0.08 * side);
    const double maxGap = std::max(4.0, 0.01 * side);
    cv::HoughLinesP(edges, lines, 1, std::numbers::pi / 360, 60, minLength, maxGap);

    std::vector<Segment> near;
    std::array<double, bins> votes{};
    double total = 0;
    for (const cv::Vec4i& l : lines) {
        const double dx = l[2] - l[0], dy = l[3] - l[1];
        // Rows go down: a segment rising to the right has a negative dy and a positive tilt.
        double a = std::atan2(-dy, dx) * 180.0 / std::numbers::pi;
        if (a > 90) a -= 180;
        if (a <= -90) a += 180;
        if (!(std::fabs(a) < maxTilt)) continue;
        const double length = std::hypot(dx, dy);
        near.push_back({a, length});
        votes[std::clamp(int((a + maxTilt) / binWidth), 0, bins - 1)] += length;
        total += length;
    }
    if (near.empty()) return std::nullopt;

    // The winning direction: the bin whose vote with its two neighbours is largest.
    int best = 0;
    double bestVote = -1;
    for (int i = 0; i < bins; ++i) {
        const double v = votes[i] + (i > 0 ? votes[i - 1] : 0) + (i + 1 < bins ? votes[i + 1] : 0);
        if (v > bestVote) {
            bestVote = v;
            best = i;
        }
    }
    // A clear winner holds most of the near-level edge and is long enough to be a real line of the scene.
    if (bestVote < 0.5 * total || bestVote < 0.25 * side) return std::nullopt;

    const double centre = -maxTilt + (best + 0.5) * binWidth;
    double sum = 0, weight = 0;
    for (const Segment& s : near)
        if (std::fabs(s.degrees - centre) <= 1.5 * binWidth) {
            sum += s.degrees * s.length;
            weight += s.length;
        }
    if (!(weight > 0)) return std::nullopt;
    return sum / weight;
}

} // namespace lumivale::HorizonDetector
