/*
 * Filters each channel by rank within a small neighbourhood: minimum and maximum over a disc
 * through OpenCV, and a 3 x 3 median through a fixed sequence of exchanges. Both paths write to a
 * new image, since neighbouring pixels still need the unmodified input, and both repeat the edge
 * pixels outside the image.
 */
#include "imaging/Morphology.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace lumivale::imaging {

namespace {

Image rankDisc(const Image& image, double radius, bool maximum) {
    if (image.isEmpty()) return image;
    // The negated test also turns NaN into 0; the cap on the next line handles infinity before the
    // conversion to int.
    if (!(radius > 0)) radius = 0;
    radius = std::min(radius, maxMorphologyRadius);
    const int reach = int(std::floor(radius + 0.5));
    if (reach < 1) return image;
    // Radius 0.5 gives reach 1 and limit 1, so the corners at squared distance 2 stay out. Radius
    // 1 gives limit 2.25 and takes them in.
    const double limit = (radius + 0.5) * (radius + 0.5);
    cv::Mat disc(2 * reach + 1, 2 * reach + 1, CV_8U, cv::Scalar(0));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx * dx + dy * dy <= limit) disc.at<unsigned char>(dy + reach, dx + reach) = 1;
    Image out = Image::uninitialized(image.extent(), image.channels());
    if (out.isEmpty()) return {};
    const int type = CV_MAKETYPE(CV_32F, image.channels());
    // The Mat only wraps the image's memory; the cast is needed because its constructor takes a
    // non-const pointer, and src is only read.
    const cv::Mat src(image.height(), image.width(), type, const_cast<float*>(image.data()),
                      image.floatsPerRow() * sizeof(float));
    // dst already has the size and type OpenCV needs, so the result is written straight into out's
    // pixels.
    cv::Mat dst(out.height(), out.width(), type, out.mutableData(), out.floatsPerRow() * sizeof(float));
    if (maximum) cv::dilate(src, dst, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    else cv::erode(src, dst, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    return out;
}

inline void sort2(float& a, float& b) {
    const float lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

// Median of nine by a fixed exchange network (no data-dependent branches, NaN-safe ordering aside).
inline float median9(float p[9]) {
    // The first three lines sort each group of three, leaving its low, middle and high value in
    // order.
    sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
    sort2(p[0], p[1]); sort2(p[3], p[4]); sort2(p[6], p[7]);
    sort2(p[1], p[2]); sort2(p[4], p[5]); sort2(p[7], p[8]);
    // The next exchanges bring the largest low to p[6], the median of the middles to p[4] and the
    // smallest high to p[2]. The median of these three is the median of all nine; the other slots
    // do not end up sorted.
    sort2(p[0], p[3]); sort2(p[5], p[8]); sort2(p[4], p[7]);
    sort2(p[3], p[6]); sort2(p[1], p[4]); sort2(p[2], p[5]);
    sort2(p[4], p[7]); sort2(p[4], p[2]); sort2(p[6], p[4]);
    sort2(p[4], p[2]);
    return p[4];
}

} // namespace

Image morphologyMinimum(const Image& image, double radius) { return rankDisc(image, radius, false); }
Image morphologyMaximum(const Image& image, double radius) { return rankDisc(image, radius, true); }

Image median3x3(const Image& image) {
    if (image.isEmpty()) return image;
    Image out = Image::uninitialized(image.extent(), image.channels());
    if (out.isEmpty()) return {};
    const int w = image.width(), h = image.height(), c = image.channels();
    parallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* rows[3] = {image.row(std::max(0, y - 1)), image.row(y), image.row(std::min(h - 1, y + 1))};
            float* dst = out.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                // Clamping repeats edge pixels, so at x = 0 the columns are 0, 0, 1 and a corner
                // pixel of a larger image enters its own median four times.
                const int xs[3] = {std::max(0, x - 1), x, std::min(w - 1, x + 1)};
                for (int ch = 0; ch < c; ++ch) {
                    float p[9];
                    for (int j = 0; j < 3; ++j)
                        for (int i = 0; i < 3; ++i) p[3 * j + i] = rows[j][std::size_t(xs[i]) * c + ch];
                    dst[std::size_t(x) * c + ch] = median9(p);
                }
            }
        }
    });
    return out;
}

} // namespace lumivale::imaging
