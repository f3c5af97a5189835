/*
 * Averages square blocks while holding just the small output and one row of running sums. add()
 * sums input rows, flushRow() turns the sums into an output row once a block is full or the last
 * row has come, and finish() returns the result. The row counters persist between calls, so a band
 * may end in the middle of a block.
 */
#include "imaging/BoxShrinker.h"

#include <algorithm>

namespace lumivale::imaging {

int BoxShrinker::factorFor(int width, int height, int maxLongSide) {
    const int longSide = std::max(width, height);
    if (maxLongSide <= 0 || longSide <= 0) return 1;
    // 6000 on the long side with maxLongSide 1000 gives 3, leaving 2000.
    return std::max(1, longSide / 2 / maxLongSide); // the same as / (2 * maxLongSide), without overflow
}

BoxShrinker::BoxShrinker(int width, int height, int factor, int channels)
    : width_(width), height_(height), k_(std::max(1, factor)), channels_(channels) {
    if (width <= 0 || height <= 0) return;
    const int w = (width + k_ - 1) / k_, h = (height + k_ - 1) / k_;
    out_ = Image(w, h, channels);
    if (!out_.isEmpty()) sums_.assign(std::size_t(w) * channels, 0.0);
}

void BoxShrinker::flushRow() {
    if (rowsInBlock_ == 0) return;
    // nextInputRow_ is already past the block, hence the - 1: with k_ 4 and 10 rows, the last
    // flush gives 9 / 4 = row 2.
    const int y = (nextInputRow_ - 1) / k_;
    float* o = out_.mutableRow(y);
    const int w = out_.width();
    for (int x = 0; x < w; ++x) {
        const int cols = std::min(k_, width_ - x * k_);
        const double n = double(cols) * rowsInBlock_;
        for (int c = 0; c < channels_; ++c) o[x * channels_ + c] = float(sums_[std::size_t(x) * channels_ + c] / n);
    }
    std::fill(sums_.begin(), sums_.end(), 0.0);
    rowsInBlock_ = 0;
}

void BoxShrinker::add(const Image& band) {
    if (out_.isEmpty() || band.isEmpty() || band.width() != width_ || band.channels() != channels_) return;
    for (int r = 0; r < band.height() && nextInputRow_ < height_; ++r) {
        const float* in = band.row(r);
        for (int x = 0; x < width_; ++x) {
            double* s = sums_.data() + std::size_t(x / k_) * channels_;
            for (int c = 0; c < channels_; ++c) s[c] += in[x * channels_ + c];
        }
        ++rowsInBlock_;
        ++nextInputRow_;
        if (rowsInBlock_ == k_ || nextInputRow_ == height_) flushRow();
    }
}

Image BoxShrinker::finish() {
    // Writes a block left partial because fewer than height_ rows came.
    flushRow();
    return out_;
}

} // namespace lumivale::imaging
