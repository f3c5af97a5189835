/*
 * Scores scene words from one pass over a small HSV copy of the picture. The pass counts pixels by
 * colour and by height in the frame, the counts become fractions, and fixed formulas turn those
 * into confidences. Faces play no part in the colour scores; they only add the labels about
 * people.
 */
#include "vision/ImageClassifier.h"

#include "vision/CvImage.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace lumivale::ImageClassifier {

namespace {

float clamp01(double v) { return float(std::clamp(v, 0.0, 1.0)); }

} // namespace

std::vector<ImageLabel> classify(const Image& image, const std::vector<FaceLandmarks>& faces) {
    cv::Mat rgb = CvImage::rgb8(image, 96);
    if (rgb.empty()) return {};
    cv::Mat hsv;
    cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV); // hue 0..180, saturation and value 0..255
    const int w = hsv.cols, h = hsv.rows;
    double topSky = 0, warmTop = 0, snowBottom = 0, green = 0, brightness = 0;
    double topCount = 0, bottomCount = 0;
    for (int y = 0; y < h; ++y) {
        const cv::Vec3b* row = hsv.ptr<cv::Vec3b>(y);
        // The added 1 keeps the top band from being empty in very low pictures; an odd middle row
        // goes to the upper half.
        const bool top = y < h / 3 + 1, upperHalf = y < (h + 1) / 2;
        for (int x = 0; x < w; ++x) {
            const int hue = row[x][0];
            const double s = row[x][1] / 255.0, v = row[x][2] / 255.0;
            brightness += v;
            const bool blue = hue >= 90 && hue <= 130 && s > 0.15 && v > 0.35;
            const bool overcast = s < 0.12 && v > 0.75;
            // Red sits at both ends of the hue scale, hence the two ranges.
            const bool warm = (hue < 22 || hue > 165) && s > 0.35 && v > 0.35;
            if (top) {
                topCount += 1;
                topSky += blue || overcast;
            }
            if (upperHalf) warmTop += warm;
            else {
                bottomCount += 1;
                snowBottom += s < 0.12 && v > 0.8;
            }
            green += hue >= 35 && hue <= 85 && s > 0.25 && v > 0.15;
        }
    }
    const double pixels = double(w) * h;
    brightness /= pixels;
    const double sky = topCount > 0 ? topSky / topCount : 0;
    const double sunset = warmTop / std::max(1.0, pixels / 2);
    const double snow = bottomCount > 0 ? snowBottom / bottomCount : 0;
    const double foliage = green / pixels;

    std::vector<ImageLabel> labels;
    auto add = [&](const char* identifier, double confidence) {
        labels.push_back({QString::fromLatin1(identifier), clamp01(confidence)});
    };
    add("sky", sky);
    // Falls from 1 at black to 0 at a mean brightness of 0.22: a mean of 0.11 gives 0.5, and
    // brighter pictures go negative and are clamped to 0.
    add("night", (0.22 - brightness) / 0.22);
    add("sunset_sunrise", sunset * 1.5 * (brightness < 0.8 ? 1 : 0.5));
    add("snow", snow * 1.2);
    add("foliage", foliage * 1.5);
    const double outdoor = std::max({sky, foliage * 1.5, snow});
    add("outdoor", outdoor);
    // Never above 0.5, since it rests only on missing outdoor signs: outdoor at 0.1 gives 0.4.
    add("indoor", outdoor < 0.15 && brightness > 0.15 ? 0.5 - outdoor : 0);
    if (!faces.empty()) {
        add("people", 0.5 + 0.1 * double(faces.size()));
        double largest = 0;
        for (const FaceLandmarks& face : faces) largest = std::max(largest, face.bounds.width / image.width());
        // A largest face a third of the picture's width already gives full confidence.
        if (faces.size() <= 2) add("portrait", largest * 3);
    }
    return labels;
}

} // namespace lumivale::ImageClassifier
