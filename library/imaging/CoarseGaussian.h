#pragma once

#include "imaging/BufferPool.h"
#include "imaging/Image.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::imaging {

// A wide Gaussian low-pass of one value per pixel (the darkest channel, the luminance ...), for blurs
// whose radius is a fraction of the image. The values are averaged over square cells about a third of
// sigma across, the cell grid is blurred with what remains of the variance (cells add f^2/12, the
// bilinear read-back f^2/6), and rows are read back by bilinear interpolation. So the cost is one pass
// over the pixels whatever sigma is, and within about 0.5 % of the exact edge-repeated Gaussian of
// sigma; below sigma 3 the grid is the pixels themselves and the blur is exact. Values that are not
// numbers count as 0 and magnitudes are held to 65504, so one bad pixel cannot spread. Building and
// reading are safe from any thread; rows may be read in parallel.
class CoarseGaussian {
public:
    // valueOf(const float* rgba) gives a pixel's value; the image must have 4 channels.
    template <class ValueOf>
    CoarseGaussian(const Image& image, double sigma, const ValueOf& valueOf);

    // The low-pass over row y of the image (0 at its first row) into out[0 .. width - 1].
    void readRow(int y, float* out, std::vector<float>& scratch) const;

private:
    void finish(double sigma);

    int width_ = 0, height_ = 0;
    int cell_ = 1;
    int cols_ = 0, rows_ = 0; // including the ghost ring
    LargeBuffer<float> grid_; // cols_ x rows_, from the pool: a render builds several, each a few hundred KB
    std::vector<int> column_;       // per pixel column: left grid column of its interpolation
    std::vector<float> columnFrac_; // and the weight of the one to its right
};

template <class ValueOf>
CoarseGaussian::CoarseGaussian(const Image& image, double sigma, const ValueOf& valueOf)
    : width_(image.width()), height_(image.height()) {
    if (image.isEmpty()) return;
    sigma = std::isfinite(sigma) ? std::clamp(sigma, 0.0, 1e6) : 0.0;
    cell_ = sigma >= 3 ? std::max(1, int(sigma / 3)) : 1;
    cell_ = std::min(cell_, std::max(width_, height_));
    const int innerCols = (width_ + cell_ - 1) / cell_, innerRows = (height_ + cell_ - 1) / cell_;
    // One ring of ghost cells stands for the edge-repeated image beyond each side: the mean of the edge
    // row or column over the cell's span (a corner pixel at the corners).
    cols_ = innerCols + 2;
    rows_ = innerRows + 2;
    grid_ = BufferPool::take<float>(std::size_t(cols_) * rows_);
    std::fill_n(grid_.get(), std::size_t(cols_) * rows_, 0.0f);
    auto value = [&](int x, int y) {
        const float v = valueOf(image.row(y) + 4 * std::size_t(x));
        return std::isnan(v) ? 0.0f : std::clamp(v, -65504.0f, 65504.0f);
    };
    auto at = [&](int i, int j) -> float& { return grid_[std::size_t(j) * cols_ + i]; };
    parallelBands(innerRows, std::max(1, 32 / cell_), [&](int j0, int j1) {
        std::vector<double> sums(static_cast<std::size_t>(innerCols));
        for (int j = j0; j < j1; ++j) {
            std::fill(sums.begin(), sums.end(), 0.0);
            const int ya = j * cell_, yb = std::min(ya + cell_, height_);
            for (int y = ya; y < yb; ++y)
                for (int i = 0; i < innerCols; ++i) {
                    const int xa = i * cell_, xb = std::min(xa + cell_, width_);
                    double s = 0;
                    for (int x = xa; x < xb; ++x) s += value(x, y);
                    sums[std::size_t(i)] += s;
                }
            double left = 0, right = 0;
            for (int y = ya; y < yb; ++y) left += value(0, y), right += value(width_ - 1, y);
            for (int i = 0; i < innerCols; ++i) {
                const int xa = i * cell_, xb = std::min(xa + cell_, width_);
                at(i + 1, j + 1) = float(sums[std::size_t(i)] / (double(xb - xa) * (yb - ya)));
            }
            at(0, j + 1) = float(left / (yb - ya));
            at(cols_ - 1, j + 1) = float(right / (yb - ya));
        }
    });
    for (int i = 0; i < innerCols; ++i) {
        const int xa = i * cell_, xb = std::min(xa + cell_, width_);
        double top = 0, bottom = 0;
        for (int x = xa; x < xb; ++x) top += value(x, 0), bottom += value(x, height_ - 1);
        at(i + 1, 0) = float(top / (xb - xa));
        at(i + 1, rows_ - 1) = float(bottom / (xb - xa));
    }
    at(0, 0) = value(0, 0);
    at(cols_ - 1, 0) = value(width_ - 1, 0);
    at(0, rows_ - 1) = value(0, height_ - 1);
    at(cols_ - 1, rows_ - 1) = value(width_ - 1, height_ - 1);
    finish(sigma);
}

} // namespace lumivale::imaging
