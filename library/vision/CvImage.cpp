/*
 * Converts between the app's float images and OpenCV matrices, and shrinks either kind by area
 * averaging. Requests that need no reduction get the full picture back.
 */
#include "vision/CvImage.h"

#include "imageio/ColorProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumivale::CvImage {

cv::Mat rgb8(const Image& image) {
    if (image.isEmpty()) return {};
    if (image.channels() == 1) {
        cv::Mat grey(image.height(), image.width(), CV_8UC1);
        // A newly allocated Mat has no gaps between its rows, so the converter can fill it as one
        // block.
        ColorProfile::toSrgb8(image, 0, image.height(), grey.data);
        cv::Mat rgb;
        cv::cvtColor(grey, rgb, cv::COLOR_GRAY2RGB);
        return rgb;
    }
    cv::Mat rgb(image.height(), image.width(), CV_8UC3);
    ColorProfile::toSrgb8(image, 0, image.height(), rgb.data);
    return rgb;
}

cv::Mat rgb8(const Image& image, int longest) {
    cv::Mat full = rgb8(image);
    const int side = std::max(full.cols, full.rows);
    if (full.empty() || longest <= 0 || side <= longest) return full;
    const double s = double(longest) / side;
    // 4000 x 3000 with longest 1000 gives 1000 x 750. The floor of 1 keeps a very thin picture
    // from rounding to a side of 0, which resize rejects.
    const cv::Size size(std::max(1, int(std::lround(full.cols * s))), std::max(1, int(std::lround(full.rows * s))));
    cv::Mat small;
    cv::resize(full, small, size, 0, 0, cv::INTER_AREA);
    return small;
}

Image reduced(const Image& image, int shorter) {
    const int side = std::min(image.width(), image.height());
    if (image.isEmpty() || shorter <= 0 || side <= shorter) return image;
    const double s = double(shorter) / side;
    const int w = std::max(1, int(std::lround(image.width() * s))), h = std::max(1, int(std::lround(image.height() * s)));
    Image copy(w, h, image.channels());
    if (copy.isEmpty()) return image;
    const int type = image.channels() == 1 ? CV_32FC1 : CV_32FC4;
    // Both matrices only wrap the images' own pixels. The cast is needed because Mat takes no
    // const pointer; this one is only read. The target already has the size and type resize wants,
    // so it writes into the copy instead of allocating elsewhere.
    const cv::Mat from(image.height(), image.width(), type, const_cast<float*>(image.data()));
    cv::Mat to(h, w, type, copy.mutableData());
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    return copy;
}

Image maskImage(const cv::Mat& mask) {
    if (mask.empty() || mask.type() != CV_8UC1) return {};
    Image image(mask.cols, mask.rows, 1);
    if (image.isEmpty()) return {};
    for (int y = 0; y < mask.rows; ++y) {
        // Rows are fetched one by one because a Mat may have padding between them.
        const std::uint8_t* in = mask.ptr<std::uint8_t>(y);
        float* out = image.mutableRow(y);
        for (int x = 0; x < mask.cols; ++x) out[x] = in[x] / 255.0f;
    }
    return image;
}

} // namespace lumivale::CvImage
