/*
 * Moves, cuts, turns and warps images in a plane where y grows down and a pixel's centre lies half
 * a unit in from its top-left corner. The warps run backwards: they invert the transform,
 * resampleInto visits the output pixels in parallel and asks the inverse for a source point, and
 * sample reads the image there. Cuts, quarter turns and flips copy pixels without blending.
 * Fractional rectangles become whole-pixel extents in snapToPixels or enclosingPixels, which
 * refuse coordinates too large for the conversion to int.
 */
#include "imaging/Warp.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumivale::imaging {

namespace {

// Plane coordinates beyond this are refused before they become integers.
constexpr double planeLimit = 1e9;

bool inPlane(double v) { return std::isfinite(v) && std::fabs(v) < planeLimit; }

// Expects edges already rounded and within the plane limit; their difference is then about 2e9 at
// most, which still fits an int. Edges that crossed over while rounding give a size of 0.
Extent extentFromEdges(double x0, double y0, double x1, double y1) {
    const int ix0 = int(x0), iy0 = int(y0);
    const int w = std::max(0, int(x1) - ix0), h = std::max(0, int(y1) - iy0);
    return Extent{ix0, iy0, w, h};
}

// Reads the pixel of continuous index (fx, fy) (pixel centres at whole numbers) into out[4].
template <int C>
inline void sample(const Image& image, double fx, double fy, EdgeMode edges, Sampling sampling, float* out) {
    const int w = image.width(), h = image.height();
    for (int c = 0; c < 4; ++c) out[c] = 0;
    if (!(std::isfinite(fx) && std::isfinite(fy))) return;
    if (edges == EdgeMode::clamp) {
        // One pixel outside is far enough: at -1 both neighbours clamp to pixel 0, and at w both
        // clamp to w - 1, so the value is the same as further out. The bound also keeps the
        // conversions to int in range.
        fx = std::clamp(fx, -1.0, double(w));
        fy = std::clamp(fy, -1.0, double(h));
    } else if (fx < -1.0 || fy < -1.0 || fx > double(w) || fy > double(h)) {
        return;
    }
    // Adds one weighted pixel to out. With transparent edges a pixel outside adds nothing, so the
    // border fades: at fx = -0.25 pixel 0 counts with 0.75 and the rest is zero, in alpha as well
    // as colour.
    auto fetch = [&](int x, int y, float weight) {
        if (edges == EdgeMode::clamp) {
            x = std::clamp(x, 0, w - 1);
            y = std::clamp(y, 0, h - 1);
        } else if (x < 0 || y < 0 || x >= w || y >= h) {
            return;
        }
        const float* p = image.pixel(x, y);
        if (C == 4) {
            for (int c = 0; c < 4; ++c) out[c] += weight * p[c];
        } else {
            out[0] += weight * p[0];
        }
    };
    if (sampling == Sampling::nearest) {
        fetch(int(std::floor(fx + 0.5)), int(std::floor(fy + 0.5)), 1.0f);
        return;
    }
    // For fx = 2.25 and fy = 4, tx is 0.25 and ty is 0, so pixel 2 of row 4 counts with 0.75 and
    // pixel 3 with 0.25.
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = float(fx - x0), ty = float(fy - y0);
    const int ix = int(x0), iy = int(y0);
    fetch(ix, iy, (1 - tx) * (1 - ty));
    fetch(ix + 1, iy, tx * (1 - ty));
    fetch(ix, iy + 1, (1 - tx) * ty);
    fetch(ix + 1, iy + 1, tx * ty);
}

// Fills `output` by mapping each output pixel centre to a source plane point with map(X, Y, sx, sy)
// (false: outside everything).
template <class Map>
Image resampleInto(const Image& image, const Extent& output, EdgeMode edges, Sampling sampling, const Map& map) {
    if (image.isEmpty() || output.isEmpty()) return {};
    Image out = Image::uninitialized(output, image.channels());
    if (out.isEmpty()) return {};
    const int channels = image.channels();
    // Subtracting this turns a plane point into a pixel index: with the image at x = 10, the point
    // 12.5 is index 2, the centre of the third column.
    const double ex = image.extent().x + 0.5, ey = image.extent().y + 0.5;
    parallelRows(output.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* row = out.mutableRow(y);
            const double py = double(output.y) + y + 0.5;
            for (int x = 0; x < output.width; ++x) {
                const double px = double(output.x) + x + 0.5;
                double sx, sy;
                float value[4] = {0, 0, 0, 0};
                // A point beyond the horizon has no source position at all: it stays transparent.
                if (map(px, py, sx, sy)) {
                    if (channels == 4) sample<4>(image, sx - ex, sy - ey, edges, sampling, value);
                    else sample<1>(image, sx - ex, sy - ey, edges, sampling, value);
                }
                if (channels == 4) std::memcpy(row + 4 * x, value, sizeof value);
                else row[x] = value[0];
            }
        }
    });
    return out;
}

} // namespace

// Keeps only pixels that lie wholly inside, give or take 0.001. From x = 0.4 to 10.2 the result
// starts at 1 and is 9 wide.
Extent snapToPixels(const RectF& r) {
    if (!inPlane(r.x) || !inPlane(r.y) || !inPlane(r.maxX()) || !inPlane(r.maxY())) return {};
    return extentFromEdges(std::ceil(r.x - 0.001), std::ceil(r.y - 0.001), std::floor(r.maxX() + 0.001),
                           std::floor(r.maxY() + 0.001));
}

// Takes in each pixel the rectangle touches: from x = 0.4 to 10.2 the result starts at 0 and is 11
// wide. The 1e-6 stops rounding noise on a whole edge from adding a row or column.
Extent enclosingPixels(const RectF& r) {
    if (!inPlane(r.x) || !inPlane(r.y) || !inPlane(r.maxX()) || !inPlane(r.maxY())) return {};
    return extentFromEdges(std::floor(r.x + 1e-6), std::floor(r.y + 1e-6), std::ceil(r.maxX() - 1e-6),
                           std::ceil(r.maxY() - 1e-6));
}

// The result covers the overlap only, so it can be smaller than rect, and it keeps its absolute
// position in the plane.
Image crop(const Image& image, const Extent& rect) {
    if (image.isEmpty() || rect.isEmpty()) return {};
    const Extent& e = image.extent();
    const Extent inter = intersection(e, rect);
    if (inter.isEmpty()) return {};
    if (inter == e) return image;
    Image out = Image::uninitialized(inter, image.channels());
    if (out.isEmpty()) return {};
    const int c = image.channels();
    parallelRows(inter.height, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r)
            std::memcpy(out.mutableRow(r), image.pixel(inter.x - e.x, inter.y - e.y + r),
                        sizeof(float) * std::size_t(inter.width) * c);
    });
    return out;
}

// The result has exactly the extent rect, which need not contain the image: what lies outside rect
// is cut off, and what the image lacks is filled from its nearest edge pixel.
Image extendEdges(const Image& image, const Extent& rect) {
    if (image.isEmpty() || rect.isEmpty()) return {};
    if (rect == image.extent()) return image;
    Image out = Image::uninitialized(rect, image.channels());
    if (out.isEmpty()) return {};
    const Extent& e = image.extent();
    const int c = image.channels();
    parallelRows(rect.height, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            // Computed in long long because the sum of two int positions could overflow. For an
            // image 10 rows high at y = 0 and rect.y = -3, row 0 reads source row 0 and row 15
            // reads row 9.
            const int sy = int(std::clamp<long long>((long long)rect.y + r - e.y, 0, e.height - 1));
            float* dst = out.mutableRow(r);
            for (int x = 0; x < rect.width; ++x) {
                const int sx = int(std::clamp<long long>((long long)rect.x + x - e.x, 0, e.width - 1));
                const float* p = image.pixel(sx, sy);
                for (int ch = 0; ch < c; ++ch) dst[std::size_t(x) * c + ch] = p[ch];
            }
        }
    });
    return out;
}

Image moveToOrigin(Image image) {
    image.setOrigin(0, 0);
    return image;
}

Image affineWarp(const Image& image, const AffineTransform& transform, const Extent& output, EdgeMode edges,
                 Sampling sampling) {
    // The inverse is needed because each output pixel looks up its source; mapping source pixels
    // forwards would leave holes when enlarging. A transform without an inverse gives an empty
    // image.
    const auto inverse = transform.inverted();
    if (!inverse) return {};
    const AffineTransform inv = *inverse;
    return resampleInto(image, output, edges, sampling, [&](double x, double y, double& sx, double& sy) {
        inv.apply(x, y, sx, sy);
        return true;
    });
}

// Chooses the output itself: the whole-pixel box around the transformed source extent.
Image affineWarp(const Image& image, const AffineTransform& transform, EdgeMode edges, Sampling sampling) {
    if (image.isEmpty() || !transform.isFinite()) return {};
    return affineWarp(image, transform, enclosingPixels(transform.mapRect(RectF::of(image.extent()))), edges,
                      sampling);
}

Image translate(const Image& image, double dx, double dy, EdgeMode edges) {
    if (image.isEmpty() || !inPlane(dx) || !inPlane(dy)) return {};
    // A whole-pixel shift only changes the origin, so the pixel values stay exact. A fractional
    // one has to be resampled below.
    if (dx == std::floor(dx) && dy == std::floor(dy)) {
        const long long nx = (long long)image.extent().x + (long long)dx;
        const long long ny = (long long)image.extent().y + (long long)dy;
        // The shift alone passed the limit, but added to the present origin it may still leave the
        // plane.
        if (std::llabs(nx) >= (long long)planeLimit || std::llabs(ny) >= (long long)planeLimit) return {};
        Image moved = image;
        moved.setOrigin(int(nx), int(ny));
        return moved;
    }
    return affineWarp(image, AffineTransform::translation(dx, dy), edges);
}

Image perspectiveWarp(const Image& image, const Homography& homography, const Extent& output, EdgeMode edges,
                      Sampling sampling) {
    const auto inverse = homography.inverted();
    if (!inverse) return {};
    const Homography inv = *inverse;
    // The result of apply is passed on: where it is false, resampleInto leaves the pixel at zero.
    return resampleInto(image, output, edges, sampling,
                        [&](double x, double y, double& sx, double& sy) { return inv.apply(x, y, sx, sy); });
}

Image perspectiveTransform(const Image& image, const std::array<PointF, 4>& corners) {
    if (image.isEmpty()) return {};
    const Extent& e = image.extent();
    const double x0 = e.x, y0 = e.y, x1 = double(e.x) + e.width, y1 = double(e.y) + e.height;
    // Fixes the order the caller must use for corners: top left, top right, bottom left, bottom
    // right. It goes row by row, not around the outline.
    const std::array<PointF, 4> from = {PointF{x0, y0}, PointF{x1, y0}, PointF{x0, y1}, PointF{x1, y1}};
    const auto h = Homography::fromQuads(from, corners);
    if (!h) return {};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const PointF& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The output is the box around the four corners; pixels of it outside the quadrilateral come
    // out transparent.
    const Extent out = enclosingPixels(RectF{minX, minY, maxX - minX, maxY - minY});
    return perspectiveWarp(image, *h, out, EdgeMode::transparent);
}

Image rotateQuarterTurns(const Image& image, int q) {
    if (image.isEmpty()) return {};
    // Reduces any count of turns to 0 .. 3, negative ones included: 5 becomes 1 and -1 becomes 3.
    q &= 3;
    if (q == 0) return moveToOrigin(image);
    const int w = image.width(), h = image.height(), c = image.channels();
    // Quarter turns swap width and height. A 4 x 3 image turned once is 3 x 4, and its output (0,
    // 0) shows source (0, 2), the old bottom left.
    const int ow = q == 2 ? w : h, oh = q == 2 ? h : w;
    Image out = Image::uninitialized(Extent{0, 0, ow, oh}, c);
    if (out.isEmpty()) return {};
    parallelRows(oh, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* dst = out.mutableRow(y);
            for (int x = 0; x < ow; ++x) {
                int sx, sy;
                if (q == 1) {  // clockwise: output (x, y) shows source (y, h - 1 - x)
                    sx = y;
                    sy = h - 1 - x;
                } else if (q == 2) {
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                } else {
                    // Three clockwise turns are one counter-clockwise turn: output (0, 0) shows
                    // the top right source pixel.
                    sx = w - 1 - y;
                    sy = x;
                }
                const float* p = image.pixel(sx, sy);
                for (int ch = 0; ch < c; ++ch) dst[std::size_t(x) * c + ch] = p[ch];
            }
        }
    });
    return out;
}

// With both flags set this equals a half turn. The result sits at the origin wherever the input
// was, also when nothing is flipped.
Image flip(const Image& image, bool horizontal, bool vertical) {
    if (image.isEmpty()) return {};
    if (!horizontal && !vertical) return moveToOrigin(image);
    const int w = image.width(), h = image.height(), c = image.channels();
    Image out = Image::uninitialized(Extent{0, 0, w, h}, c);
    if (out.isEmpty()) return {};
    parallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* src = image.row(vertical ? h - 1 - y : y);
            float* dst = out.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                const float* p = src + std::size_t(horizontal ? w - 1 - x : x) * c;
                for (int ch = 0; ch < c; ++ch) dst[std::size_t(x) * c + ch] = p[ch];
            }
        }
    });
    return out;
}

} // namespace lumivale::imaging
