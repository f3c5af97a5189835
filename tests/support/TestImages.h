#pragma once

// Small images made in code and the comparisons the image tests share.

#include "imaging/Image.h"

#include <tbb/global_control.h>

#include <functional>

namespace lumivale::testing {

// An image whose pixel (x, y) (counted from its first pixel) holds fn(x, y, channel) in every channel.
Image makeImage(int width, int height, const std::function<float(int, int, int)>& fn, int channels = 4,
                int originX = 0, int originY = 0);

// An RGBA image whose pixel (x, y) (counted from its first pixel) has colour fn(x, y, channel) and alpha 1.
Image opaqueImage(int width, int height, const std::function<float(int, int, int)>& fn, int originX = 0,
                  int originY = 0);

Image constantImage(int width, int height, float r, float g, float b, float a = 1.0f);

// Colours that differ along both axes and between channels, alpha 1; values in about 0.05..0.95.
Image colourfulImage(int width, int height);

// Largest difference between two images of the same extent and channels; infinity when they differ in either.
double maxAbsDiff(const Image& a, const Image& b);

bool sameBytes(const Image& a, const Image& b);

bool allFinite(const Image& image);

// Runs fn with TBB limited to `threads` threads.
template <class F>
auto withThreads(int threads, const F& fn) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    return fn();
}

} // namespace lumivale::testing
