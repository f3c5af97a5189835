#include "render/HealingSpots.h"

#include "imaging/Blend.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Parallel.h"
#include "render/RadialMask.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace lumivale::Renderer {

namespace {

// A spot's blur and work square are at most this many times the photo's longer side across; beyond that
// every spot already covers the whole photo.
constexpr double maxRadiusFraction = 1.0;
// The work all spots of one render may take, in photos' worth of pixels (a spot counts four times its
// work square): thousands of ordinary spots, or sixteen that each cover the whole photo. The spots after
// the budget is spent are left out, so a hostile list cannot stall a render.
constexpr double workBudgetPhotos = 64.0;
// Floor of the cost counted per spot, in pixels, so that many tiny spots count too.
constexpr double minimumSpotCost = 4096.0;
// Keeps the healing ratio away from a division by 0.
constexpr float lowBias = 0.003f;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // half-open, in pixels of the image (0 at its first pixel)
    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    double area() const { return isEmpty() ? 0.0 : double(x1 - x0) * double(y1 - y0); }
};

Box intersect(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Whole pixels at or below (above) a plane coordinate, held within +-10^9 so that the conversion is defined.
int floorPixel(double v) { return int(std::floor(std::clamp(v, -1e9, 1e9))); }
int ceilPixel(double v) { return int(std::ceil(std::clamp(v, -1e9, 1e9))); }

// Means of the running result over square cells of 2, 4, 8 ... pixels (cells at the right and bottom
// edges average the pixels they have), kept up to date as spots change the image. Low-pass grids of any
// size are read from it without touching pixels again.
class MeanPyramid {
public:
    explicit MeanPyramid(const Image& image) : width_(image.width()), height_(image.height()) {
        for (int cell = 2; cell / 2 < std::max(width_, height_); cell *= 2) {
            Level level;
            level.cols = (width_ + cell - 1) / cell;
            level.rows = (height_ + cell - 1) / cell;
            level.rgb.resize(std::size_t(level.cols) * level.rows * 3);
            levels_.push_back(std::move(level));
        }
        update(image, Box{0, 0, width_, height_});
    }

    // Number of cell sizes: level k (1 .. count) has cells of 2^k pixels.
    int count() const { return int(levels_.size()); }
    const float* mean(int level, int i, int j) const {
        const Level& l = levels_[level - 1];
        return &l.rgb[(std::size_t(j) * l.cols + i) * 3];
    }

    // Recomputes every cell that covers a pixel of `changed`.
    void update(const Image& image, const Box& changed) {
        if (changed.isEmpty()) return;
        for (int k = 1; k <= count(); ++k) {
            Level& l = levels_[k - 1];
            const int i0 = changed.x0 >> k, i1 = ((changed.x1 - 1) >> k) + 1;
            const int j0 = changed.y0 >> k, j1 = ((changed.y1 - 1) >> k) + 1;
            // Children: pixels for the first level, else the four cells of the level below. Cells inside
            // the image have four whole children; those at the right and bottom edges weigh theirs by the
            // pixels each covers.
            const int wholeCols = std::min(i1, width_ >> k), wholeRows = height_ >> k;
            imaging::parallelBands(j1 - j0, 16, [&](int b0, int b1) {
                for (int j = j0 + b0; j < j0 + b1; ++j) {
                    int i = i0;
                    if (j < wholeRows) {
                        const float* top = k == 1 ? image.row(2 * j) : mean(k - 1, 0, 2 * j);
                        const float* bottom = k == 1 ? image.row(2 * j + 1) : mean(k - 1, 0, 2 * j + 1);
                        const int stride = k == 1 ? 4 : 3;
                        float* out = &l.rgb[std::size_t(j) * l.cols * 3];
                        for (; i < wholeCols; ++i) {
                            const std::size_t a = std::size_t(2 * i) * stride, b = a + stride;
                            for (int ch = 0; ch < 3; ++ch)
                                out[3 * i + ch] = imaging::limitValue(
                                    ((top[a + ch] + top[b + ch]) + (bottom[a + ch] + bottom[b + ch])) * 0.25f);
                        }
                    }
                    for (; i < i1; ++i) edgeCell(image, k, i, j);
                }
            });
        }
    }

private:
    void edgeCell(const Image& image, int k, int i, int j) {
        Level& l = levels_[k - 1];
        float* out = &l.rgb[(std::size_t(j) * l.cols + i) * 3];
        double sum[3] = {0, 0, 0}, weight = 0;
        for (int cj = 2 * j; cj < 2 * j + 2; ++cj)
            for (int ci = 2 * i; ci < 2 * i + 2; ++ci) {
                const double n = double(extentOf(k - 1, ci, width_)) * extentOf(k - 1, cj, height_);
                if (n <= 0) continue;
                const float* c = k == 1 ? image.pixel(ci, cj) : mean(k - 1, ci, cj);
                for (int ch = 0; ch < 3; ++ch) sum[ch] += n * c[ch];
                weight += n;
            }
        for (int ch = 0; ch < 3; ++ch) out[ch] = imaging::limitValue(float(sum[ch] / weight));
    }

    // Pixels that cell `index` of level k spans along a side of `size` pixels (0 beyond the edge).
    static int extentOf(int k, int index, int size) {
        const long long start = (long long)index << k, end = std::min<long long>(start + (1LL << k), size);
        return int(std::max<long long>(end - start, 0));
    }

    struct Level {
        int cols = 0, rows = 0;
        std::vector<float> rgb;
    };
    int width_, height_;
    std::vector<Level> levels_;
};

// The low-pass of the edge-repeated image (a Gaussian of standard deviation sigma) over one rectangle,
// read back at any point. It is computed on a grid of pyramid cells at most sigma / 2.25 pixels across,
// blurred there with the variance that the cells and the bilinear read-back add taken off, so its cost
// follows the spot's area in cells and not its radius.
class LowPass {
public:
    // `area` is where samples will be taken, in image pixels; it may lie partly or wholly outside.
    LowPass(const Image& image, const MeanPyramid& pyramid, const Box& area, double sigma) {
        const int w = image.width(), h = image.height();
        const double apron = std::ceil(3 * sigma);
        level_ = 0;
        while (level_ < pyramid.count() && double(2 << level_) <= sigma / 2.25) ++level_;
        const int f = 1 << level_;
        // The edge-repeated image outside the photo is what its border rows and columns make of it, so the
        // grid covers the part of the apron-widened area inside the photo (at least its nearest edge).
        const int x0 = std::clamp(int(std::max(area.x0 - apron, -1e9)), 0, w - 1);
        const int y0 = std::clamp(int(std::max(area.y0 - apron, -1e9)), 0, h - 1);
        const int x1 = std::clamp(int(std::min(area.x1 + apron, 1e9)), x0 + 1, w);
        const int y1 = std::clamp(int(std::min(area.y1 + apron, 1e9)), y0 + 1, h);
        col0_ = x0 >> level_;
        row0_ = y0 >> level_;
        cols_ = ((x1 - 1) >> level_) + 1 - col0_;
        rows_ = ((y1 - 1) >> level_) + 1 - row0_;
        cell_ = f;
        means_.resize(std::size_t(cols_) * rows_ * 3);
        for (int j = 0; j < rows_; ++j)
            for (int i = 0; i < cols_; ++i) {
                const float* m = level_ == 0 ? image.pixel(col0_ + i, row0_ + j) : pyramid.mean(level_, col0_ + i, row0_ + j);
                float* o = &means_[(std::size_t(j) * cols_ + i) * 3];
                o[0] = imaging::limitValue(m[0]), o[1] = imaging::limitValue(m[1]), o[2] = imaging::limitValue(m[2]);
            }
        // Box cells add f^2/12 of variance and the bilinear read-back f^2/6. Samples read the cells about
        // `area` (with one more each side for the interpolation), so only those are blurred.
        auto cellOf = [&](double pixel, int first, int count) {
            return int(std::clamp(std::floor(pixel / f) - first, 0.0, double(count - 1)));
        };
        const int c0 = std::max(cellOf(area.x0, col0_, cols_) - 1, 0), c1 = std::min(cellOf(area.x1, col0_, cols_) + 2, cols_);
        const int r0 = std::max(cellOf(area.y0, row0_, rows_) - 1, 0), r1 = std::min(cellOf(area.y1, row0_, rows_) + 2, rows_);
        blurGrid(f == 1 ? sigma : std::sqrt(sigma * sigma - double(f) * f / 4) / f, c0, c1, r0, r1);
    }

    // The low-pass at the points (u0 + i, v), i = 0 .. count - 1, into rgb (3 floats each).
    void sampleRow(double v, double u0, int count, std::vector<float>& across, float* rgb) const {
        const double cy = std::clamp(v / cell_ - 0.5 - row0_, 0.0, double(rows_ - 1));
        const int j0 = int(cy), j1 = std::min(j0 + 1, rows_ - 1);
        const float fy = float(cy - j0);
        across.resize(std::size_t(cols_) * 3);
        const float* a = &means_[std::size_t(j0) * cols_ * 3];
        const float* b = &means_[std::size_t(j1) * cols_ * 3];
        for (std::size_t k = 0; k < across.size(); ++k) across[k] = a[k] + (b[k] - a[k]) * fy;
        for (int i = 0; i < count; ++i) {
            const double cx = std::clamp((u0 + i) / cell_ - 0.5 - col0_, 0.0, double(cols_ - 1));
            const int i0 = int(cx), i1 = std::min(i0 + 1, cols_ - 1);
            const float fx = float(cx - i0);
            for (int k = 0; k < 3; ++k) {
                const float l = across[std::size_t(i0) * 3 + k], r = across[std::size_t(i1) * 3 + k];
                rgb[3 * i + k] = l + (r - l) * fx;
            }
        }
    }

private:
    // Separable Gaussian over the grid with its edge cells repeated, computed only for the cells that
    // samples read: columns [c0, c1) and rows [r0, r1).
    void blurGrid(double sigma, int c0, int c1, int r0, int r1) {
        if (!(sigma >= 0.05)) return;
        const std::vector<float> weights = imaging::gridGaussianWeights(sigma);
        const int radius = int(weights.size()) - 1;
        auto cell = [&](std::vector<float>& grid, int i, int j) { return &grid[(std::size_t(j) * cols_ + i) * 3]; };
        // Across, for the needed columns of every row the second pass reads.
        const int ra = std::max(r0 - radius, 0), rb = std::min(r1 + radius, rows_);
        std::vector<float> across(means_.size());
        for (int j = ra; j < rb; ++j)
            for (int i = c0; i < c1; ++i) {
                float acc[3] = {0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    const float* m = cell(means_, std::clamp(i + k, 0, cols_ - 1), j);
                    const float wk = weights[std::size_t(std::abs(k))];
                    acc[0] += wk * m[0], acc[1] += wk * m[1], acc[2] += wk * m[2];
                }
                std::copy_n(acc, 3, cell(across, i, j));
            }
        for (int j = r0; j < r1; ++j)
            for (int i = c0; i < c1; ++i) {
                float acc[3] = {0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    const float* m = cell(across, i, std::clamp(j + k, 0, rows_ - 1));
                    const float wk = weights[std::size_t(std::abs(k))];
                    acc[0] += wk * m[0], acc[1] += wk * m[1], acc[2] += wk * m[2];
                }
                std::copy_n(acc, 3, cell(means_, i, j));
            }
    }

    int level_ = 0;
    int cell_ = 1;
    int col0_ = 0, row0_ = 0;
    int cols_ = 1, rows_ = 1;
    std::vector<float> means_;
};

} // namespace

Image healSpots(const Image& image, const std::vector<Spot>& spots) {
    if (spots.empty() || image.isEmpty() || image.channels() != 4) return image;
    const Extent e = image.extent();
    const int w = e.width, h = e.height;
    const double longSide = std::max(w, h);
    const Box whole{0, 0, w, h};
    const double budget = workBudgetPhotos * double(w) * h + minimumSpotCost * 64;
    double spent = 0;

    Image result; // made at the first spot that changes anything
    std::optional<MeanPyramid> pyramid; // made at the first healing spot
    std::vector<float> patch;
    for (const Spot& spot : spots) {
        if (!(spot.opacity > 0)) continue;
        const double r = std::min(spot.radius, maxRadiusFraction) * longSide;
        if (!(r >= 0.5)) continue;
        if (!std::isfinite(spot.x) || !std::isfinite(spot.y) || !std::isfinite(spot.sourceX) ||
            !std::isfinite(spot.sourceY))
            continue;
        const float opacity = spot.opacity > 100 ? 1.0f : float(spot.opacity / 100);
        const double hardness = std::isnan(spot.hardness()) ? 1.0 : spot.hardness();

        // Centres in image pixels, y from the top; T moves the source onto the destination.
        const double dx = spot.x * w, dy = spot.y * h;
        const double tx = dx - spot.sourceX * w, ty = dy - spot.sourceY * h;
        const Box work = intersect(Box{floorPixel(dx - 1.5 * r), floorPixel(dy - 1.5 * r), ceilPixel(dx + 1.5 * r),
                                       ceilPixel(dy + 1.5 * r)},
                                   whole);
        if (work.isEmpty()) continue;
        if (result.isEmpty()) {
            result = Image::uninitialized(e, 4);
            if (result.isEmpty()) return image;
            imaging::parallelRows(h, [&](int y0, int y1) {
                std::copy_n(image.row(y0), image.floatsPerRow() * (y1 - y0), result.mutableRow(y0));
            });
        }
        const double cost = std::max(minimumSpotCost, 4 * work.area());
        if (spent + cost > budget) break;
        spent += cost;

        std::optional<LowPass> dstLow, srcLow;
        if (!spot.clone) {
            if (!pyramid) pyramid.emplace(result);
            const Box source{floorPixel(work.x0 - tx), floorPixel(work.y0 - ty), ceilPixel(work.x1 - tx),
                             ceilPixel(work.y1 - ty)};
            dstLow.emplace(result, *pyramid, work, 2 * r);
            srcLow.emplace(result, *pyramid, source, 2 * r);
        }

        // The patch over the work square, from the running result as it was before this spot. The source
        // is read with linear sampling: the shift is the same for every pixel, so are its weights.
        const int pw = work.x1 - work.x0, ph = work.y1 - work.y0;
        patch.resize(std::size_t(pw) * ph * 4);
        const double inner = hardness * r;
        const double shiftX = std::floor(-tx), shiftY = std::floor(-ty);
        const float fx = float(-tx - shiftX), fy = float(-ty - shiftY);
        // Shifts beyond the image read its edge either way.
        const int sx = int(std::clamp(shiftX, -1e9, 1e9)), sy = int(std::clamp(shiftY, -1e9, 1e9));
        auto column = [w](long long x) { return int(std::clamp<long long>(x, 0, w - 1)); };
        auto rowAt = [h](long long y) { return int(std::clamp<long long>(y, 0, h - 1)); };
        auto rows = [&](int j0, int j1) {
            std::vector<float> across, lowHere, lowThere;
            for (int j = j0; j < j1; ++j) {
                const int y = work.y0 + j;
                const double v = y + 0.5;
                const float* base = result.row(y);
                float* out = patch.data() + std::size_t(j) * pw * 4;
                std::copy_n(base + std::size_t(work.x0) * 4, std::size_t(pw) * 4, out);
                // Columns the disc may reach in this row (one pixel of margin; the mask decides).
                if (std::fabs(v - dy) > r + 1) continue;
                const double reach = std::sqrt(std::max(r * r - (v - dy) * (v - dy), 0.0)) + 1;
                const int a = std::max(work.x0, int(std::floor(dx - reach))), b = std::min(work.x1, int(std::ceil(dx + reach)));
                if (b <= a) continue;
                const int n = b - a;
                if (!spot.clone) {
                    lowHere.resize(std::size_t(n) * 3);
                    lowThere.resize(std::size_t(n) * 3);
                    dstLow->sampleRow(v, a + 0.5, n, across, lowHere.data());
                    srcLow->sampleRow(v - ty, a + 0.5 - tx, n, across, lowThere.data());
                }
                const float* top = result.row(rowAt((long long)y + sy));
                const float* bottom = result.row(rowAt((long long)y + sy + 1));
                for (int x = a; x < b; ++x) {
                    const double u = x + 0.5;
                    const float m = radialMaskValue(std::sqrt((u - dx) * (u - dx) + (v - dy) * (v - dy)), inner, r) * opacity;
                    if (!(m > 0.0f)) continue;
                    const int xa = column((long long)x + sx), xb = column((long long)x + sx + 1);
                    float src[4];
                    for (int k = 0; k < 4; ++k) {
                        const float* p = top + 4 * std::size_t(xa);
                        const float* q = top + 4 * std::size_t(xb);
                        const float* p2 = bottom + 4 * std::size_t(xa);
                        const float* q2 = bottom + 4 * std::size_t(xb);
                        // A whole-pixel shift reads the pixel exactly.
                        const float upper = fx == 0.0f ? p[k] : p[k] + (q[k] - p[k]) * fx;
                        const float lower = fx == 0.0f ? p2[k] : p2[k] + (q2[k] - p2[k]) * fx;
                        src[k] = fy == 0.0f ? upper : upper + (lower - upper) * fy;
                    }
                    if (!spot.clone) {
                        // The source's detail (its ratio to its own low-pass) laid over the destination's
                        // low-pass. Negative values count as 0, so the ratio stays positive and finite and
                        // the patch never changes sign.
                        const float* here = &lowHere[std::size_t(x - a) * 3];
                        const float* there = &lowThere[std::size_t(x - a) * 3];
                        for (int k = 0; k < 3; ++k) {
                            const float ratio = (std::max(here[k], 0.0f) + lowBias) / (std::max(there[k], 0.0f) + lowBias);
                            src[k] = imaging::limitValue(std::max(src[k], 0.0f) * ratio);
                        }
                    }
                    const float* run = base + 4 * std::size_t(x);
                    float* o = out + 4 * std::size_t(x - work.x0);
                    if (m >= 1.0f) {
                        for (int k = 0; k < 4; ++k) o[k] = src[k];
                    } else {
                        for (int k = 0; k < 4; ++k) o[k] = run[k] + (src[k] - run[k]) * m;
                    }
                }
            }
        };
        // Tiny spots are not worth the threads.
        if (double(pw) * ph < 2048) rows(0, ph);
        else imaging::parallelBands(ph, 8, rows);
        // Opaque over its square, the patch replaces the running result there.
        float* dst = result.mutableData();
        for (int j = 0; j < ph; ++j)
            std::copy_n(patch.data() + std::size_t(j) * pw * 4, std::size_t(pw) * 4,
                        dst + result.floatsPerRow() * (work.y0 + j) + std::size_t(work.x0) * 4);
        if (pyramid) pyramid->update(result, work);
    }
    return result.isEmpty() ? image : result;
}

} // namespace lumivale::Renderer
