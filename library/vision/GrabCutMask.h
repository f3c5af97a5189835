#pragma once

#include <opencv2/core.hpp>

namespace lumivale::GrabCutMask {

// Segments an 8-bit three-channel picture from a grabCut seed mask (cv::GC_BGD, GC_FGD, GC_PR_BGD,
// GC_PR_FGD per pixel) and gives 255 where it found foreground, 0 elsewhere. Throws cv::Exception on
// what grabCut refuses (no foreground or no background seeds among them).
cv::Mat segment(const cv::Mat& picture, cv::Mat seeds, int iterations = 3);

} // namespace lumivale::GrabCutMask
