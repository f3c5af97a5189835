#pragma once

#include "imaging/Image.h"

#include <opencv2/core.hpp>

namespace lumivale::CvImage {

// The image as 8-bit sRGB codes, three channels in R, G, B order (a one-channel image repeated), rows
// top-down. Empty for an empty image.
cv::Mat rgb8(const Image& image);

// The same reduced, with area averaging, so that its longer side is at most `longest` pixels.
cv::Mat rgb8(const Image& image, int longest);

// The image itself when its shorter side is at most `shorter` pixels, else a copy reduced (area averaging)
// to that shorter side; for finding things that need no more detail.
Image reduced(const Image& image, int shorter);

// An 8-bit one-channel mask (0 leaves out, 255 selects) as a one-channel image of 0..1 at the origin.
Image maskImage(const cv::Mat& mask);

} // namespace lumivale::CvImage
