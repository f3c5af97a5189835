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
    CoarseGaussian(const Image& image, double sigma, const ValueOf& valueOf)
        : CoarseGaussian(image, sigma, valueOf, image.extent()) {}

    // The same low-pass of a larger picture (`picture`, the plane extent it covers) from `image`, the part
    // of it at hand: its rows are the picture's own low-pass wherever they lie at least reach(sigma)
    // pixels inside every edge of the part that is not an edge of the picture, so a part of a photo is
    // measured as the whole photo would be without the rest of its pixels.
    template <class ValueOf>
    CoarseGaussian(const Image& image, double sigma, const ValueOf& valueOf, const Extent& picture);

    // How far the values of a part reach inwards from its cut edges before they are exact.
    static int reach(double sigma);

    // The low-pass over row y of the image (0 at its first row) into out[0 .. width - 1].
    void readRow(int y, float* out, std::vector<float>& scratch) const;

private:
    void finish(double sigma);
    static int cellFor(double sigma, int pictureWidth, int pictureHeight);

    int width_ = 0, height_ = 0; // the image's
    int left_ = 0, top_ = 0;     // its place in the picture
    int cell_ = 1;
    int pictureCols_ = 0, pictureRows_ = 0; // the picture's grid, including the ghost ring
    int firstCol_ = 0, firstRow_ = 0;       // the picture grid's index of this grid's first cell
    int cols_ = 0, rows_ = 0;               // the cells at hand (those of the image, and its ghosts)
    LargeBuffer<float> grid_; // cols_ x rows_, from the pool: a render builds several, each a few hundred KB
    std::vector<int> column_;       // per pixel column: left grid column of its interpolation
    std::vector<float> columnFrac_; // and the weight of the one to its right
};

template <class ValueOf>
CoarseGaussian::CoarseGaussian(const Image& image, double sigma, const ValueOf& valueOf, const Extent& picture)
    : width_(image.width()), height_(image.height()) {
    if (image.isEmpty()) return;
    const Extent& e = image.extent();
    // An image not inside the picture is measured as a picture of its own.
    const bool inside = e.x >= picture.x && e.y >= picture.y && e.x + e.width <= picture.x + picture.width &&
                        e.y + e.height <= picture.y + picture.height;
    const Extent P = inside ? picture : e;
    left_ = e.x - P.x;
    top_ = e.y - P.y;
    const int W = P.width, H = P.height;
    sigma = std::isfinite(sigma) ? std::clamp(sigma, 0.0, 1e6) : 0.0;
    cell_ = cellFor(sigma, W, H);
    const int innerCols = (W + cell_ - 1) / cell_, innerRows = (H + cell_ - 1) / cell_;
    // One ring of ghost cells stands for the edge-repeated picture beyond each side: the mean of the edge
    // row or column over the cell's span (a corner pixel at the corners). Only the cells the image
    // touches are made, and a ghost only where the image reaches that edge.
    pictureCols_ = innerCols + 2;
    pictureRows_ = innerRows + 2;
    const bool atLeft = left_ == 0, atTop = top_ == 0;
    const bool atRight = left_ + width_ == W, atBottom = top_ + height_ == H;
    firstCol_ = atLeft ? 0 : left_ / cell_ + 1;
    firstRow_ = atTop ? 0 : top_ / cell_ + 1;
    cols_ = (atRight ? pictureCols_ : (left_ + width_ - 1) / cell_ + 2) - firstCol_;
    rows_ = (atBottom ? pictureRows_ : (top_ + height_ - 1) / cell_ + 2) - firstRow_;
    grid_ = BufferPool::take<float>(std::size_t(cols_) * rows_);
    std::fill_n(grid_.get(), std::size_t(cols_) * rows_, 0.0f);
    // x and y in the picture; only pixels of the image are read.
    auto value = [&](int x, int y) {
        const float v = valueOf(image.row(y - top_) + 4 * std::size_t(x - left_));
        return std::isnan(v) ? 0.0f : std::clamp(v, -65504.0f, 65504.0f);
    };
    // Grid index g (of the picture's grid) at hand, as an index into grid_.
    auto at = [&](int g, int h) -> float& { return grid_[std::size_t(h - firstRow_) * cols_ + (g - firstCol_)]; };
    const int x0 = left_, x1 = left_ + width_, y0 = top_, y1 = top_ + height_;
    const int i0 = std::max(firstCol_, 1) - 1, i1 = std::min(firstCol_ + cols_, innerCols + 1) - 1; // inner cells
    const int j0 = std::max(firstRow_, 1) - 1, j1 = std::min(firstRow_ + rows_, innerRows + 1) - 1;
    parallelBands(j1 - j0, std::max(1, 32 / cell_), [&](int b0, int b1) {
        std::vector<double> sums(static_cast<std::size_t>(i1 - i0));
        for (int j = j0 + b0; j < j0 + b1; ++j) {
            std::fill(sums.begin(), sums.end(), 0.0);
            const int ya = j * cell_, yb = std::min(ya + cell_, H);
            for (int y = std::max(ya, y0); y < std::min(yb, y1); ++y)
                for (int i = i0; i < i1; ++i) {
                    const int xa = i * cell_, xb = std::min(xa + cell_, W);
                    double s = 0;
                    for (int x = std::max(xa, x0); x < std::min(xb, x1); ++x) s += value(x, y);
                    sums[std::size_t(i - i0)] += s;
                }
            for (int i = i0; i < i1; ++i) {
                const int xa = i * cell_, xb = std::min(xa + cell_, W);
                at(i + 1, j + 1) = float(sums[std::size_t(i - i0)] / (double(xb - xa) * (yb - ya)));
            }
            if (atLeft || atRight) {
                double left = 0, right = 0;
                for (int y = std::max(ya, y0); y < std::min(yb, y1); ++y) {
                    if (atLeft) left += value(0, y);
                    if (atRight) right += value(W - 1, y);
                }
                if (atLeft) at(0, j + 1) = float(left / (yb - ya));
                if (atRight) at(pictureCols_ - 1, j + 1) = float(right / (yb - ya));
            }
        }
    });
    for (int i = i0; i < i1; ++i) {
        const int xa = i * cell_, xb = std::min(xa + cell_, W);
        double topSum = 0, bottomSum = 0;
        for (int x = std::max(xa, x0); x < std::min(xb, x1); ++x) {
            if (atTop) topSum += value(x, 0);
            if (atBottom) bottomSum += value(x, H - 1);
        }
        if (atTop) at(i + 1, 0) = float(topSum / (xb - xa));
        if (atBottom) at(i + 1, pictureRows_ - 1) = float(bottomSum / (xb - xa));
    }
    if (atLeft && atTop) at(0, 0) = value(0, 0);
    if (atRight && atTop) at(pictureCols_ - 1, 0) = value(W - 1, 0);
    if (atLeft && atBottom) at(0, pictureRows_ - 1) = value(0, H - 1);
    if (atRight && atBottom) at(pictureCols_ - 1, pictureRows_ - 1) = value(W - 1, H - 1);
    finish(sigma);
}

} // namespace lumivale::imaging
