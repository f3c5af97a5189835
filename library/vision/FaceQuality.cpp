#include "vision/FaceQuality.h"

#include "vision/CvImage.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/quality/qualitybrisque.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace lumivale::FaceQuality {

namespace {

constexpr int smallestSide = 24;
constexpr int cropSide = 160;

// The model is read once and shared: computations take turns, as it keeps state between them (a
// model per thread would also hold a copy of its support vectors for every worker).
struct Model {
    std::mutex lock;
    cv::Ptr<cv::quality::QualityBRISQUE> brisque;
    Model() {
        try {
            brisque = cv::quality::QualityBRISQUE::create(modelPath(), rangePath());
        } catch (const cv::Exception&) {
            brisque.release();
        }
    }
};

Model& model() {
    static Model instance;
    return instance;
}

} // namespace

const char* modelPath() { return "/usr/share/opencv4/quality/brisque_model_live.yml"; }
const char* rangePath() { return "/usr/share/opencv4/quality/brisque_range_live.yml"; }

std::optional<double> rate(const Image& image, const RectF& face) {
    const int x0 = std::max(0, int(std::floor(face.x))), y0 = std::max(0, int(std::floor(face.y)));
    const int x1 = std::min(image.width(), int(std::ceil(face.maxX())));
    const int y1 = std::min(image.height(), int(std::ceil(face.maxY())));
    if (x1 - x0 < smallestSide || y1 - y0 < smallestSide) return std::nullopt;
    Model& shared = model();
    if (!shared.brisque) return std::nullopt;
    try {
        cv::Mat rgb = CvImage::rgb8(image)(cv::Rect(x0, y0, x1 - x0, y1 - y0));
        cv::Mat crop;
        // The same size for every face, so that scores of large and small faces compare.
        cv::resize(rgb, crop, cv::Size(cropSide, cropSide), 0, 0, cv::INTER_AREA);
        cv::Mat bgr;
        cv::cvtColor(crop, bgr, cv::COLOR_RGB2BGR);
        double brisque = 0; // 0 best, about 100 worst
        {
            std::lock_guard lock(shared.lock);
            brisque = shared.brisque->compute(bgr)[0];
        }
        cv::Mat grey, laplacian;
        cv::cvtColor(crop, grey, cv::COLOR_RGB2GRAY);
        cv::Laplacian(grey, laplacian, CV_32F);
        const double contrast = cv::mean(cv::abs(laplacian))[0] / 255.0;
        const double natural = 1 - std::clamp(brisque / 100.0, 0.0, 1.0);
        const double sharp = contrast / (contrast + 0.02);
        if (!std::isfinite(natural) || !std::isfinite(sharp)) return std::nullopt;
        return 0.5 * natural + 0.5 * sharp;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

} // namespace lumivale::FaceQuality
