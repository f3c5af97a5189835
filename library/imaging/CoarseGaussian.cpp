/*
 * Blurs the grid of cell means that the constructor template has filled and reads it back at pixel
 * resolution. finish() runs the separable blur in place and precomputes each pixel column's grid
 * position, and readRow() then interpolates between two grid rows and along them. Positions are
 * worked out in the whole picture's grid and only then shifted to the cells at hand, so a part is
 * sampled at the same phase as the whole.
 */
#include "imaging/CoarseGaussian.h"

#include "imaging/GaussianBlur.h"

namespace lumivale::imaging {

namespace {

// Separable Gaussian over a grid of cols x rows values with its edge cells repeated.
void blurGrid(float* grid, int cols, int rows, double sigma) {
    // The negated test also turns away a NaN sigma.
    if (!(sigma >= 0.05) || !grid) return;
    // Half a symmetric kernel, centre weight first.
    const std::vector<float> weights = gridGaussianWeights(sigma);
    const int radius = int(weights.size()) - 1;
    const LargeBuffer<float> across = BufferPool::take<float>(std::size_t(cols) * rows);
    parallelBands(rows, 16, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            const float* src = &grid[std::size_t(j) * cols];
            float* dst = &across[std::size_t(j) * cols];
            for (int i = 0; i < cols; ++i) {
                float v = weights[0] * src[i];
                for (int k = 1; k <= radius; ++k)
                    v += weights[std::size_t(k)] * (src[std::max(i - k, 0)] + src[std::min(i + k, cols - 1)]);
                dst[i] = v;
            }
        }
    });
    // The vertical pass reads rows of `across` up to radius away, so the horizontal pass must be
    // complete before it starts. It adds whole rows at a time rather than walking down columns.
    parallelBands(rows, 16, [&](int j0, int j1) {
        for (int j = j0; j < j1; ++j) {
            float* dst = &grid[std::size_t(j) * cols];
            const float* centre = &across[std::size_t(j) * cols];
            for (int i = 0; i < cols; ++i) dst[i] = weights[0] * centre[i];
            for (int k = 1; k <= radius; ++k) {
                const float* up = &across[std::size_t(std::max(j - k, 0)) * cols];
                const float* down = &across[std::size_t(std::min(j + k, rows - 1)) * cols];
                const float w = weights[std::size_t(k)];
                for (int i = 0; i < cols; ++i) dst[i] += w * (up[i] + down[i]);
            }
        }
    });
}

// Where pixel p (centre p + 0.5) falls between the centres of cells of size `cell` (cell i of the image
// has grid index i + 1, after the ghost): the lower grid cell and the weight of the next.
void locate(int p, int cell, int count, int& index, float& frac) {
    // With cell 4, pixel 0 gives 0.5 / 4 + 0.5 = 0.625: between the ghost (0) and the first cell
    // (1), weight 0.625 on the latter. With cell 1 the fraction is 0, so pixels are read back
    // unchanged.
    const double c = std::clamp((p + 0.5) / cell + 0.5, 0.0, double(count - 1));
    index = std::min(int(c), count - 1);
    frac = index + 1 < count ? float(c - index) : 0.0f;
}

} // namespace

int CoarseGaussian::cellFor(double sigma, int pictureWidth, int pictureHeight) {
    const int cell = sigma >= 3 ? std::max(1, int(sigma / 3)) : 1;
    return std::min(cell, std::max(pictureWidth, pictureHeight));
}

namespace {

double gridSigma(double sigma, int cell) {
    // f^2 / 12 from the cells and f^2 / 6 from the read-back make the f^2 / 4 taken off. Sigma 12
    // with cell 4 leaves sqrt(140) / 4, about 2.96 cells.
    const double f = cell;
    return cell == 1 ? sigma : std::sqrt(std::max(sigma * sigma - f * f / 4, 0.0)) / f;
}

} // namespace

int CoarseGaussian::reach(double sigma) {
    sigma = std::isfinite(sigma) ? std::clamp(sigma, 0.0, 1e6) : 0.0;
    // The cell size as in cellFor(), but without its cap, since the picture's size is not known
    // here.
    const int cell = sigma >= 3 ? std::max(1, int(sigma / 3)) : 1;
    const double g = gridSigma(sigma, cell);
    const int radius = g >= 0.05 ? int(gridGaussianWeights(g).size()) - 1 : 0;
    // The blur's reach in cells, the read-back's neighbour, and a cell cut by the part's edge.
    return (radius + 3) * cell;
}

void CoarseGaussian::finish(double sigma) {
    blurGrid(grid_.get(), cols_, rows_, gridSigma(sigma, cell_));
    column_.resize(std::size_t(width_));
    columnFrac_.resize(std::size_t(width_));
    for (int x = 0; x < width_; ++x) {
        int& i = column_[std::size_t(x)];
        locate(left_ + x, cell_, pictureCols_, i, columnFrac_[std::size_t(x)]);
        // From the picture's grid index to this grid's own; the clamp keeps columns near a cut
        // edge within the cells at hand.
        i = std::clamp(i - firstCol_, 0, cols_ - 1);
    }
}

void CoarseGaussian::readRow(int y, float* out, std::vector<float>& scratch) const {
    if (!grid_) {
        std::fill_n(out, width_, 0.0f);
        return;
    }
    int j;
    float fy;
    locate(top_ + y, cell_, pictureRows_, j, fy);
    j = std::clamp(j - firstRow_, 0, rows_ - 1);
    const float* a = &grid_[std::size_t(j) * cols_];
    const float* b = &grid_[std::size_t(std::min(j + 1, rows_ - 1)) * cols_];
    scratch.resize(std::size_t(cols_) + 1);
    for (int i = 0; i < cols_; ++i) scratch[std::size_t(i)] = a[i] + (b[i] - a[i]) * fy;
    // Repeats the last cell so that reading i + 1 below stays in bounds when i is the last column.
    scratch[std::size_t(cols_)] = scratch[std::size_t(cols_) - 1];
    for (int x = 0; x < width_; ++x) {
        const int i = column_[std::size_t(x)];
        const float l = scratch[std::size_t(i)], r = scratch[std::size_t(i) + 1];
        out[x] = l + (r - l) * columnFrac_[std::size_t(x)];
    }
}

} // namespace lumivale::imaging
