/*
 * Joins overlapping photos into one panorama and writes it as a TIFF. mergePanorama decodes the
 * files and hands the images to stitch, which matches each frame to the one before it on small
 * proxies, chains those pairwise mappings and re-bases them on the middle frame. The frames are
 * then warped and blended one after another onto a shared canvas, which cropToContent trims.
 * Frames must be given in shooting order, since only neighbours are compared. Pixels are
 * premultiplied RGBA floats, which the blending arithmetic relies on.
 */
#include "merge/PanoramaMerge.h"

#include "imaging/Parallel.h"
#include "imaging/RectF.h"
#include "imaging/Warp.h"
#include "merge/MergeError.h"
#include "merge/MergeFrames.h"
#include "merge/MergeOutput.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumivale::Merge {

namespace {

constexpr int proxySide = 900;

struct Placement {
    int dx = 0, dy = 0;
    // The lowest possible correlation, so a search without any valid placement fails its
    // threshold.
    float score = -1;
};

// The correlation of B placed with its top-left corner at (dx, dy) in A, over every second row and column
// of the overlap; none without 7 columns and rows of overlap or with too little texture on either side.
// `areaWeight` adds that share of the overlap's area (relative to A).
std::optional<float> placementScore(const GreyGrid& a, const GreyGrid& b, int dx, int dy, float areaWeight,
                                    bool needArea) {
    const int x0 = std::max(0, dx), x1 = std::min(dx + b.width, a.width);
    const int y0 = std::max(0, dy), y1 = std::min(dy + b.height, a.height);
    if (x1 - x0 < 7 || y1 - y0 < 7) return std::nullopt;
    float n = 0, sa = 0, saa = 0, sb = 0, sbb = 0, sab = 0;
    for (int y = y0; y < y1; y += 2) {
        const float* ra = a.values.data() + std::size_t(y) * a.width;
        // Shifted back by dx so that the same x, a column of A, indexes both rows.
        const float* rb = b.values.data() + std::size_t(y - dy) * b.width - dx;
        for (int x = x0; x < x1; x += 2) {
            const float va = ra[x], vb = rb[x];
            n += 1;
            sa += va;
            saa += va * va;
            sb += vb;
            sbb += vb * vb;
            sab += va * vb;
        }
    }
    const float ma = sa / n, mb = sb / n;
    const float varA = saa / n - ma * ma, varB = sbb / n - mb * mb;
    // A variance of 4 is a standard deviation of two grey levels. Flatter areas, such as clear
    // sky, would correlate on noise and bring the divisor below close to zero. The negated test
    // also turns away NaN.
    if (!(varA > 4) || !(varB > 4)) return std::nullopt;
    const float area = float(y1 - y0) * float(x1 - x0) / (float(a.width) * float(a.height));
    if (needArea && area < 0.1f) return std::nullopt;
    // Normalised correlation: covariance over the product of the standard deviations, so a
    // difference in exposure or contrast between the frames does not lower it.
    return (sab / n - ma * mb) / std::sqrt(varA * varB) + areaWeight * area;
}

Homography translation(double tx, double ty) { return Homography{{1, 0, tx, 0, 1, ty, 0, 0, 1}}; }

// One-dimensional feather: 1 inside [f, n - f), 0 outside, blurred with a Gaussian of sigma f / 2.5, the
// zero edges repeated outwards.
std::vector<float> featherProfile(int n, double f) {
    std::vector<float> box(n);
    for (int i = 0; i < n; ++i) box[i] = (i + 0.5 >= f && i + 0.5 <= n - f) ? 1.0f : 0.0f;
    const double sigma = f / 2.5;
    // With so narrow a blur the kernel would be a single spike, so the box is returned as it is.
    if (!(sigma >= 0.05)) return box;
    const int radius = int(std::ceil(4 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    double total = 0;
    for (int k = -radius; k <= radius; ++k) total += kernel[k + radius] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
    std::vector<float> out(n);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] * box[std::clamp(i + k, 0, n - 1)];
        out[i] = float(sum / total);
    }
    return out;
}

// Linear interpolation with sample i centred at i + 0.5: x = 3.0 gives t = 2.5, halfway between
// p[2] and p[3]. The outer half pixel at each end holds the end value, and beyond [0, size] the
// result is 0.
float profileAt(const std::vector<float>& p, double x) {
    const double t = x - 0.5;
    if (t <= 0) return x >= 0 ? p.front() : 0.0f;
    const int i = int(t);
    if (i >= int(p.size()) - 1) return x <= double(p.size()) ? p.back() : 0.0f;
    const float f = float(t - i);
    return p[i] + (p[i + 1] - p[i]) * f;
}

// Lays one warped frame on the canvas: the first fills what is empty; later ones are mixed in through the
// frame's feather where both have content, and fill what is empty elsewhere.
void composite(Image& canvas, const Image& warped, const Homography& inverse, const std::vector<float>& mx,
               const std::vector<float>& my, bool first) {
    const Extent area = intersection(canvas.extent(), warped.extent());
    if (area.isEmpty()) return;
    // Own the pixels before the bands write: a shared image is copied on its first write.
    if (!canvas.mutableData()) return;
    const Extent& ce = canvas.extent();
    const Extent& we = warped.extent();
    const double fw = double(mx.size()), fh = double(my.size());
    // Each band writes only its own canvas rows, so the bands need no locking.
    imaging::parallelRows(area.height, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int py = area.y + r;
            float* out = canvas.mutableRow(py - ce.y);
            const float* in = warped.row(py - we.y);
            for (int px = area.x; px < area.x + area.width; ++px) {
                float* c = out + std::size_t(px - ce.x) * 4;
                const float* w = in + std::size_t(px - we.x) * 4;
                if (!(w[3] > 0)) continue;
                float under[4];
                // The canvas laid over the new pixel: an opaque canvas pixel stays as it is, and
                // an empty one becomes the new pixel.
                for (int k = 0; k < 4; ++k) under[k] = c[k] + (1 - c[3]) * w[k];
                if (first) {
                    std::copy(under, under + 4, c);
                    continue;
                }
                double sx, sy;
                float m = 0;
                // Map the pixel's centre back into the source frame, where the feather is defined.
                // A point outside the frame keeps m at 0.
                if (inverse.apply(px + 0.5, py + 0.5, sx, sy) && sx >= 0 && sy >= 0 && sx <= fw && sy <= fh)
                    m = std::clamp(profileAt(mx, sx) * profileAt(my, sy), 0.0f, 1.0f);
                // Mix from canvas-on-top to frame-on-top by m. With both opaque, a canvas value of
                // 0.2, a frame value of 0.6 and m = 0.25 give 0.3. Over an empty canvas an opaque
                // frame pixel makes both sides equal, so it lands at full strength even where the
                // feather is near 0, and no dark rim appears.
                for (int k = 0; k < 4; ++k) {
                    const float over = w[k] + (1 - w[3]) * under[k];
                    c[k] = under[k] + (over - under[k]) * m;
                }
            }
        }
    });
}

} // namespace

std::optional<GreyGrid> greyPixels(const Bitmap& bitmap, int width) {
    if (bitmap.width < 1 || bitmap.height < 1 || width < 1) return std::nullopt;
    const int height = std::max(8, int(double(bitmap.height) * width / std::max(1, bitmap.width)));
    cv::Mat grey(bitmap.height, bitmap.width, CV_8UC1);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* p = bitmap.rgba.data() + std::size_t(y) * bitmap.width * 4;
        auto* g = grey.ptr<std::uint8_t>(y);
        for (int x = 0; x < bitmap.width; ++x)
            g[x] = std::uint8_t(std::lround(0.2126 * p[4 * x] + 0.7152 * p[4 * x + 1] + 0.0722 * p[4 * x + 2]));
    }
    cv::Mat scaled;
    // Area averaging suits reduction in both directions; a grid that grows or keeps its size in
    // either one is interpolated linearly.
    const bool shrinking = width < bitmap.width && height < bitmap.height;
    cv::resize(grey, scaled, cv::Size(width, height), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    GreyGrid grid{width, height, std::vector<float>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        const auto* s = scaled.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) grid.values[std::size_t(y) * width + x] = float(s[x]);
    }
    return grid;
}

// Works coarse to fine: an exhaustive search on grids 150 wide, a narrow search on grids up to 600
// wide, then registration of the shared area. Failing either correlation threshold gives none, but
// once the second is passed a failed registration merely leaves the plain translation.
std::optional<Homography> findOverlap(const Bitmap& current, const Bitmap& previous) {
    const auto a = greyPixels(previous, 150), b = greyPixels(current, 150);
    if (!a || !b) return std::nullopt;
    // Vertical drift of up to an eighth of the height is searched: 12 rows for a grid 100 high.
    const int r = a->height < 24 ? 2 : a->height / 8;

    Placement best;
    // For two grids 150 wide this runs from -135 to 135, so the frames may go left to right or
    // right to left. Offsets under 15 are skipped, because nearly coincident frames add no width.
    for (int dx = -(9 * b->width / 10); dx <= 9 * a->width / 10; ++dx) {
        if (std::abs(dx) < a->width / 10) continue;
        for (int dy = -r; dy <= r; ++dy) {
            // The small area bonus favours the larger overlap when correlations are close, as a
            // narrow strip can match by chance. The bonus counts towards the 0.55 below.
            const auto score = placementScore(*a, *b, dx, dy, 0.08f, true);
            if (score && *score > best.score) best = {dx, dy, *score};
        }
    }
    if (!(best.score > 0.55f)) return std::nullopt;

    const int w2 = std::min(600, previous.width);
    // The current grid's width is scaled by the ratio of the bitmap widths, so one grid pixel
    // covers the same distance in both.
    const auto a2 = greyPixels(previous, w2), b2 = greyPixels(current, w2 * current.width / previous.width);
    if (!a2 || !b2) return std::nullopt;
    const float g = float(w2) / float(a->width);
    // One coarse step spans g fine pixels, so the window has to reach at least that far. With g =
    // 4, a coarse dx of 50 gives cx = 200 and q = 6, searching 194 to 206.
    const int cx = int(float(best.dx) * g), cy = int(float(best.dy) * g), q = int(g) + 2;
    Placement fine;
    for (int dx = cx - q; dx <= cx + q; ++dx)
        for (int dy = cy - q; dy <= cy + q; ++dy) {
            const auto score = placementScore(*a2, *b2, dx, dy, 0, false);
            if (score && *score > fine.score) fine = {dx, dy, *score};
        }
    // This score is pure correlation without the area bonus, and on finer detail, so the bar can
    // be much higher than in the coarse pass.
    if (!(fine.score > 0.84f)) return std::nullopt;

    // Grid rows count downwards like the picture's, so the vertical offset keeps its sign.
    const double k = double(previous.width) / double(w2);
    const double tx = fine.dx * k, ty = fine.dy * k;
    const Homography t = translation(tx, ty);
    const Extent overlap = imaging::enclosingPixels(
        RectF{std::max(0.0, tx), std::max(0.0, ty), std::min<double>(previous.width, tx + current.width) - std::max(0.0, tx),
              std::min<double>(previous.height, ty + current.height) - std::max(0.0, ty)});
    // An overlap this small is not registered; the translation has to do.
    if (overlap.width <= 40 || overlap.height <= 40) return t;

    const Image previousImage = imageOf(previous);
    const Image movedCurrent = imaging::translate(imageOf(current), tx, ty);
    Image cutP = imaging::crop(previousImage, overlap), cutC = imaging::crop(movedCurrent, overlap);
    // Both cuts are shifted by the same amount, so the overlap's corner becomes (0, 0) and they
    // stay aligned with each other.
    cutP.setOrigin(cutP.extent().x - overlap.x, cutP.extent().y - overlap.y);
    cutC.setOrigin(cutC.extent().x - overlap.x, cutC.extent().y - overlap.y);
    const Extent grid{0, 0, overlap.width, overlap.height};
    const Bitmap referenceCut = renderBitmap(cutP, grid), targetCut = renderBitmap(cutC, grid);
    if (referenceCut.rgba.empty() || targetCut.rgba.empty()) return t;

    const auto h = registerFrame(targetCut, referenceCut);
    // No result, or one equal to the default homography, adds nothing to the translation.
    if (!h || *h == Homography{}) return t;
    const Homography o = translation(-overlap.x, -overlap.y);
    const Homography oInverse = translation(overlap.x, overlap.y);
    // Read from right to left: move the current frame into the previous one's plane, shift to the
    // cut's coordinates where h was measured, apply h, and shift back. Applying h without the
    // shifts would turn and scale about the wrong point.
    return compose(oInverse, compose(*h, compose(o, t)));
}

// Shrinks a window on a small alpha copy one row or column at a time, taking the side with the
// largest share of see-through pixels, until all four sides are opaque. It then scales the window
// back up to the image.
Extent cropToContent(const Image& image) {
    const Extent e = image.extent();
    if (image.isEmpty()) return e;
    // An image of 6000 × 2000 gives s = 0.04 and a copy of 240 × 80. A smaller image is not
    // enlarged by s, though each side of the copy is at least 4.
    const double s = std::min(1.0, 240.0 / std::max(e.width, e.height));
    const int wp = std::max(4, int(e.width * s)), hp = std::max(4, int(e.height * s));
    cv::Mat alpha(e.height, e.width, CV_32FC1);
    for (int y = 0; y < e.height; ++y) {
        const float* src = image.row(y);
        auto* dst = alpha.ptr<float>(y);
        for (int x = 0; x < e.width; ++x) dst[x] = src[4 * x + 3];
    }
    cv::Mat small;
    cv::resize(alpha, small, cv::Size(wp, hp), 0, 0, wp < e.width ? cv::INTER_AREA : cv::INTER_LINEAR);
    // Counts as opaque from 250 of 255 upwards, which tolerates slight rounding in the warp and
    // the resize.
    const auto opaque = [&](int x, int y) { return std::lround(std::clamp(small.at<float>(y, x), 0.0f, 1.0f) * 255) > 249; };

    int left = 0, right = wp - 1, top = 0, bottom = hp - 1;
    bool moved = false;
    for (;;) {
        // Stops once either dimension is down to about a third, so a ragged outline cannot eat the
        // whole picture. The sides may then still be partly transparent.
        if (right - left <= wp / 3 || bottom - top <= hp / 3) break;
        int counts[4] = {0, 0, 0, 0}; // top, bottom, left, right
        for (int x = left; x <= right; ++x) {
            counts[0] += !opaque(x, top);
            counts[1] += !opaque(x, bottom);
        }
        for (int y = top; y <= bottom; ++y) {
            counts[2] += !opaque(left, y);
            counts[3] += !opaque(right, y);
        }
        if (!counts[0] && !counts[1] && !counts[2] && !counts[3]) break;
        const double across = right - left + 1, down = bottom - top + 1;
        // Shares rather than counts, because the sides differ in length: 10 clear pixels out of 20
        // are worse than 30 out of 200. On a tie the first in the order top, bottom, left, right
        // goes.
        const double fractions[4] = {counts[0] / across, counts[1] / across, counts[2] / down, counts[3] / down};
        const int edge = int(std::max_element(fractions, fractions + 4) - fractions);
        if (edge == 0) ++top;
        else if (edge == 1) --bottom;
        else if (edge == 2) ++left;
        else --right;
        moved = true;
    }
    if (!moved) return e;
    // A trimmed side moves one extra small pixel inwards, since a small pixel that passes may
    // still average in some transparent ones. With s = 0.04, left = 3 gives 100 rather than 75. An
    // untouched side keeps the image's exact edge.
    const double x0 = left == 0 ? 0 : (left + 1) / s, x1 = right == wp - 1 ? e.width : right / s;
    const double y0 = top == 0 ? 0 : (top + 1) / s, y1 = bottom == hp - 1 ? e.height : bottom / s;
    RectF r{e.x + x0, e.y + y0, x1 - x0, y1 - y0};
    const double ix0 = std::max(r.x, double(e.x)), iy0 = std::max(r.y, double(e.y));
    const double ix1 = std::min(r.maxX(), double(e.x) + e.width), iy1 = std::min(r.maxY(), double(e.y) + e.height);
    return imaging::snapToPixels(RectF{ix0, iy0, std::max(0.0, ix1 - ix0), std::max(0.0, iy1 - iy0)});
}

Image stitch(std::vector<Image> images) {
    if (images.size() < 2) throw MergeError(MergeError::Case::tooFew);
    const int n = int(images.size());
    std::vector<Bitmap> proxies;
    std::vector<float> scales;
    for (Image& image : images) {
        image = imaging::moveToOrigin(std::move(image));
        auto p = image.channels() == 4 ? proxy(image, proxySide) : std::nullopt;
        if (!p) throw MergeError(MergeError::Case::failed);
        proxies.push_back(std::move(*p));
        scales.push_back(float(proxyScale(image.extent(), proxySide)));
    }

    std::vector<Homography> chained(n);
    for (int i = 1; i < n; ++i) {
        // toFullSize receives a single scale for the pair, so both proxies must be reduced by
        // nearly the same factor.
        if (!(std::fabs(scales[i] - scales[i - 1]) < 0.02f)) throw MergeError(MergeError::Case::noOverlap);
        const auto m = findOverlap(proxies[i], proxies[i - 1]);
        if (!m) throw MergeError(MergeError::Case::noOverlap);
        // Each match leads only into the previous frame, so chaining carries frame i through all
        // earlier ones into the first frame's plane. One failed link therefore fails the whole
        // panorama.
        chained[i] = compose(chained[i - 1], toFullSize(*m, scales[i]));
    }
    proxies.clear();
    // Using the middle frame as reference (index 2 of 5, index 1 of 2) spreads the perspective
    // stretch to both sides instead of letting it build up towards the last frame.
    const auto middleInverse = chained[n / 2].inverted();
    if (!middleInverse) throw MergeError(MergeError::Case::noOverlap);
    std::vector<Homography> placed(n);
    for (int i = 0; i < n; ++i) placed[i] = compose(*middleInverse, chained[i]);

    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    double widths = 0, tallest = 0;
    for (int i = 0; i < n; ++i) {
        const Extent& e = images[i].extent();
        widths += e.width;
        tallest = std::max<double>(tallest, e.height);
        for (const PointF corner : {PointF{0, 0}, PointF{double(e.width), 0}, PointF{0, double(e.height)},
                                    PointF{double(e.width), double(e.height)}}) {
            const PointF p = mapPoint(placed[i], corner);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw MergeError(MergeError::Case::noOverlap);
            // The first corner seeds the bounds; starting from 0 would wrongly force the origin
            // into the box.
            minX = any ? std::min(minX, p.x) : p.x;
            maxX = any ? std::max(maxX, p.x) : p.x;
            minY = any ? std::min(minY, p.y) : p.y;
            maxY = any ? std::max(maxY, p.y) : p.y;
            any = true;
        }
    }
    const double cw = maxX - minX, ch = maxY - minY;
    // Bounds a runaway mapping before any canvas is allocated. Three frames of 4000 × 3000 may
    // span less than 19200 by 9000 pixels.
    if (!any || !(cw < 1.6 * widths) || !(ch < 3 * tallest) || !(cw > 8) || !(ch > 8))
        throw MergeError(MergeError::Case::noOverlap);

    const Extent cut = imaging::snapToPixels(RectF{minX, minY, cw, ch});
    // A plausible canvas can still be larger than the engine makes images.
    if (cut.isEmpty() || !Image::isAllowed(cut, 4)) throw MergeError(MergeError::Case::failed);
    Image canvas(cut, 4);
    if (canvas.isEmpty()) throw MergeError(MergeError::Case::failed);
    for (int i = 0; i < n; ++i) {
        // Taking the frame out of the vector lets its pixels go at the end of this pass, so memory
        // falls as the canvas fills.
        Image frame = std::move(images[i]);
        images[i] = Image();
        // The feather is 6% of the shorter side: 180 pixels for a 4000 × 3000 frame.
        const double f = 0.06 * std::min(frame.width(), frame.height());
        const auto inverse = placed[i].inverted();
        if (!inverse) throw MergeError(MergeError::Case::noOverlap);
        const Image warped = warp(frame, placed[i], cut);
        // The feather follows the same corner mapping as the warp.
        const Extent& e = frame.extent();
        std::array<PointF, 4> from = {PointF{0, 0}, PointF{double(e.width), 0}, PointF{0, double(e.height)},
                                      PointF{double(e.width), double(e.height)}};
        std::array<PointF, 4> to;
        for (int k = 0; k < 4; ++k) to[k] = mapPoint(placed[i], from[k]);
        const auto exact = Homography::fromQuads(from, to);
        const auto back = exact ? exact->inverted() : inverse;
        composite(canvas, warped, back ? *back : *inverse, featherProfile(e.width, f), featherProfile(e.height, f),
                  i == 0);
    }
    // The canvas still starts at cut's corner, which can be negative, while cropToContent expects
    // (0, 0).
    canvas = imaging::moveToOrigin(std::move(canvas));
    const Extent content = cropToContent(canvas);
    return imaging::moveToOrigin(imaging::crop(canvas, content));
}

QString mergePanorama(const QStringList& paths) {
    // Checked before loading, so a single file is not decoded for nothing.
    if (paths.size() < 2) throw MergeError(MergeError::Case::tooFew);
    std::vector<LoadedFrame> loaded = loadOriginals(paths);
    // The first file supplies the metadata as well as the output's name and folder.
    const QVariantMap properties = loaded.front().properties;
    std::vector<Image> images;
    for (LoadedFrame& f : loaded) images.push_back(std::move(f.image));
    loaded.clear();
    const Image panorama = stitch(std::move(images));
    return writeTIFF(panorama, properties, outputURL(paths.front(), QStringLiteral("Pano")));
}

} // namespace lumivale::Merge
