/*
 * Turns the labels grabCut settles on into a binary mask.
 */
#include "vision/GrabCutMask.h"

#include <opencv2/imgproc.hpp>

namespace lumivale::GrabCutMask {

cv::Mat segment(const cv::Mat& picture, cv::Mat seeds, int iterations) {
    cv::Mat background, foreground;
    // grabCut relabels seeds in place, and the by-value header shares the caller's pixels.
    cv::grabCut(picture, seeds, cv::Rect(), background, foreground, iterations, cv::GC_INIT_WITH_MASK);
    cv::Mat result = (seeds == cv::GC_FGD) | (seeds == cv::GC_PR_FGD);
    return result;
}

} // namespace lumivale::GrabCutMask
