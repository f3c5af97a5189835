#include "vision/FeaturePrinter.h"

#include "vision/CvImage.h"

#include <QtEndian>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace lumivale::FeaturePrinter {

namespace {

constexpr int side = 64;
constexpr char magic[4] = {'L', 'V', 'F', 'P'};
constexpr int headerSize = 12;
// Raw distances of unit vectors lie in 0..2; this brings them to the scale the look-alike limits expect,
// measured on bursts made in code: one scene shifted, grained and 0.3 EV off came to at most 0.41 raw,
// more motion to 0.80, other scenes to 1.04 and more.
constexpr double distanceScale = 1.15;

void normalise(float* values, int count, float weight) {
    double sum = 0;
    for (int i = 0; i < count; ++i) sum += double(values[i]) * values[i];
    if (sum <= 0) return;
    const float f = float(weight / std::sqrt(sum));
    for (int i = 0; i < count; ++i) values[i] *= f;
}

void colourHistogram(const cv::Mat& rgb, float* out) {
    // OpenCV fills its Lab tables on first use without a lock; photos are printed on several threads at
    // once, so the first conversion runs alone (racing ones write the tables twice and leak a copy).
    static std::once_flag tablesFilled;
    std::call_once(tablesFilled, [] {
        cv::Mat one(1, 1, CV_8UC3, cv::Scalar::all(0)), converted;
        cv::cvtColor(one, converted, cv::COLOR_RGB2Lab);
    });
    cv::Mat lab;
    cv::cvtColor(rgb, lab, cv::COLOR_RGB2Lab);
    for (int y = 0; y < lab.rows; ++y) {
        const cv::Vec3b* row = lab.ptr<cv::Vec3b>(y);
        for (int x = 0; x < lab.cols; ++x) out[(row[x][0] >> 6) * 16 + (row[x][1] >> 6) * 4 + (row[x][2] >> 6)] += 1;
    }
    // Square roots keep one dominant colour from drowning the rest.
    for (int i = 0; i < 64; ++i) out[i] = std::sqrt(out[i]);
}

void greyThumbnail(const cv::Mat& grey, float* out) {
    cv::Mat small;
    cv::resize(grey, small, cv::Size(16, 16), 0, 0, cv::INTER_AREA);
    double mean = 0;
    for (int i = 0; i < 256; ++i) mean += small.at<float>(i / 16, i % 16);
    mean /= 256;
    for (int i = 0; i < 256; ++i) out[i] = float(small.at<float>(i / 16, i % 16) - mean);
}

void gradientGrid(const cv::Mat& grey, float* out) {
    cv::Mat gx, gy;
    cv::Sobel(grey, gx, CV_32F, 1, 0);
    cv::Sobel(grey, gy, CV_32F, 0, 1);
    const int cell = side / 4;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float dx = gx.at<float>(y, x), dy = gy.at<float>(y, x);
            const float magnitude = std::hypot(dx, dy);
            if (magnitude <= 0) continue;
            double angle = std::atan2(dy, dx) + std::numbers::pi; // 0..2 pi
            int bin = int(angle / (2 * std::numbers::pi) * 8);
            bin = std::clamp(bin, 0, 7);
            out[((y / cell) * 4 + x / cell) * 8 + bin] += magnitude;
        }
}

} // namespace

std::vector<float> describe(const Image& image) {
    if (image.isEmpty()) return {};
    cv::Mat rgb = CvImage::rgb8(image, 256);
    cv::Mat small;
    cv::resize(rgb, small, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    cv::Mat grey8, grey;
    cv::cvtColor(small, grey8, cv::COLOR_RGB2GRAY);
    grey8.convertTo(grey, CV_32F, 1.0 / 255);

    std::vector<float> values(length, 0.0f);
    float* histogram = values.data();
    float* thumbnail = histogram + 64;
    float* gradients = thumbnail + 256;
    colourHistogram(small, histogram);
    greyThumbnail(grey, thumbnail);
    gradientGrid(grey, gradients);
    normalise(histogram, 64, 1);
    normalise(thumbnail, 256, 1);
    normalise(gradients, 128, 1);
    normalise(values.data(), length, 1);
    return values;
}

QByteArray archive(const std::vector<float>& values) {
    QByteArray blob(headerSize + qsizetype(values.size()) * 4, Qt::Uninitialized);
    char* p = blob.data();
    std::memcpy(p, magic, 4);
    qToLittleEndian<quint32>(version, p + 4);
    qToLittleEndian<quint32>(quint32(values.size()), p + 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        quint32 bits;
        std::memcpy(&bits, &values[i], 4);
        qToLittleEndian<quint32>(bits, p + headerSize + 4 * i);
    }
    return blob;
}

std::optional<std::vector<float>> restore(const QByteArray& blob) {
    // The count is checked against the known length before anything is read past the header.
    if (blob.size() != headerSize + qsizetype(length) * 4) return std::nullopt;
    const char* p = blob.constData();
    if (std::memcmp(p, magic, 4) != 0) return std::nullopt;
    if (qFromLittleEndian<quint32>(p + 4) != version) return std::nullopt;
    if (qFromLittleEndian<quint32>(p + 8) != quint32(length)) return std::nullopt;
    std::vector<float> values(length);
    for (int i = 0; i < length; ++i) {
        const quint32 bits = qFromLittleEndian<quint32>(p + headerSize + 4 * i);
        std::memcpy(&values[i], &bits, 4);
        if (!std::isfinite(values[i])) return std::nullopt;
    }
    return values;
}

std::optional<QByteArray> print(const Image& image) {
    const std::vector<float> values = describe(image);
    if (values.empty()) return std::nullopt;
    return archive(values);
}

std::optional<double> distance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != std::size_t(length) || b.size() != std::size_t(length)) return std::nullopt;
    double sum = 0;
    for (int i = 0; i < length; ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    return distanceScale * std::sqrt(sum);
}

} // namespace lumivale::FeaturePrinter
