#pragma once

#include "imaging/Image.h"

namespace lumivale::SubjectSegmenter {

// The longest side the segmentation works at.
constexpr int workingSide = 384;

// The main subject of a picture, a one-channel 0..1 mask of its copy of at most 384 pixels: the
// fine-grained static saliency, split by Otsu's threshold into likely subject and likely background (a
// border of sure background around it), then cut by grabCut on colour. Works for a clear subject on a
// plain background. Throws cv::Exception when OpenCV refuses the picture (too small, nothing salient).
Image segment(const Image& image);

} // namespace lumivale::SubjectSegmenter
