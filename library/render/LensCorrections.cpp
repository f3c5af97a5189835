/*
 * Applies the lens part of a Detail to an RGBA image as a chain of up to four steps, each reading
 * the result of the one before. applyLensCorrections picks the steps; a step whose output comes
 * back empty hands on its input instead. Distortion and lateral fringe share resample, which
 * visits each output pixel, and sampleClamped, which reads the source at a computed position.
 * Defringing goes through one cached colour cube, which defringeCubeData also exposes as bytes;
 * that entry is touched only while cubeCacheLock is held.
 */
#include "render/LensCorrections.h"

#include "imaging/ColorCube.h"
#include "imaging/ColorCurves.h"
#include "imaging/ColorSpace.h"
#include "imaging/Luminance.h"
#include "imaging/Parallel.h"
#include "render/CubeCacheLock.h"
#include "render/PixelPass.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace lumivale::Renderer {

namespace {

// buildDefringeCube divides its cell indices by 31.0, one less than this, so the two must change
// together.
constexpr int cubeDimension = 32;

// A slider value that moves something: not 0 and a number.
bool moves(double v) { return v != 0 && !std::isnan(v); }

// Centre and half-diagonal in plane coordinates, so an extent that does not start at 0 works too.
// A 600 x 800 image has a half-diagonal of 500.
struct Frame {
    double cx, cy, halfDiagonal;
    explicit Frame(const Extent& e)
        : cx(e.x + e.width / 2.0), cy(e.y + e.height / 2.0), halfDiagonal(std::hypot(e.width, e.height) * 0.5) {}
};

// Bilinear sample of the image extended without end by its edge pixels, at plane position (sx, sy).
void sampleClamped(const Image& image, double sx, double sy, float* out) {
    // Pixel centres lie at half positions, so half a pixel comes off to get an index. With e.x at
    // 0, sx = 2.5 gives fx = 2, pixel 2 unmixed, and sx = 3 gives 2.5, an even mix of pixels 2 and
    // 3.
    const Extent& e = image.extent();
    // Held to the image; a position that is not a number reads the first pixel.
    double fx = sx - e.x - 0.5, fy = sy - e.y - 0.5;
    fx = fx > 0 ? std::min(fx, double(e.width - 1)) : 0.0;
    fy = fy > 0 ? std::min(fy, double(e.height - 1)) : 0.0;
    const int x0 = int(fx), y0 = int(fy);
    // In the last column or row both neighbours are the same pixel, so nothing past the image is
    // read.
    const int x1 = std::min(x0 + 1, e.width - 1), y1 = std::min(y0 + 1, e.height - 1);
    const float tx = float(fx - x0), ty = float(fy - y0);
    const float* a = image.pixel(x0, y0);
    const float* b = image.pixel(x1, y0);
    const float* c = image.pixel(x0, y1);
    const float* d = image.pixel(x1, y1);
    for (int k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx;
        const float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
}

// Fills every pixel of a new image of the same extent with fn(x, y, out), x and y plane coordinates of
// the pixel centre.
template <class F>
Image resample(const Image& image, const F& fn) {
    const Extent e = image.extent();
    Image out = imaging::mapRows(image, [&](const float*, float* d, int y) {
        // Writes four floats per pixel, so the image must be RGBA; applyLensCorrections checks
        // that before any step.
        for (int x = 0; x < e.width; ++x) fn(e.x + x + 0.5, e.y + y + 0.5, d + 4 * x);
    });
    return out.isEmpty() ? image : out;
}

// ---- Lens vignetting ------------------------------------------------------------------------------------

class LensVignette : public PixelStep {
public:
    LensVignette(const Frame& frame, double start, double amount) : frame_(frame), start_(start), amount_(amount) {}
    void run(const PixelRow& px) const override {
        rows::vignette(px.r, px.g, px.b, px.count, px.x + 0.5 - frame_.cx, px.y + 0.5 - frame_.cy, frame_.halfDiagonal,
                       start_, amount_);
    }

private:
    Frame frame_;
    double start_, amount_;
};

Image lensVignette(const Image& image, double amount, double midpoint) {
    if (!moves(amount)) return image;
    // Maps -100..100 to -1.5..1.5, so 50 gives 0.75.
    const double a = amount <= -100 ? -1.5 : std::min(amount, 100.0) / 100 * 1.5;
    // A midpoint of 50 gives 0.45, which is also the fallback for a value that is not a number.
    const double start = !(midpoint > 0) ? (std::isnan(midpoint) ? 0.45 : 0.0) : std::min(midpoint, 100.0) / 100 * 0.9;
    return runStep(image, std::make_shared<LensVignette>(Frame(image.extent()), start, a));
}

// ---- Distortion -----------------------------------------------------------------------------------------

// Radial resampling about the centre: a point at distance d < R reads from d x (1 - scale x (1 - d/R)^2),
// so positive scales magnify the middle (bulge) and negative ones shrink it (pinch); the centre and the
// circle of radius R do not move, and the profile meets it smoothly.
Image bumpDistortion(const Image& image, double distortion) {
    // Holding the scale to 0.35 either way keeps the source distance rising with the output
    // distance, so the picture never folds over itself.
    const double scale = distortion <= -100 ? -0.35 : std::min(distortion, 100.0) / 100 * 0.35;
    const Frame f(image.extent());
    const double radius = f.halfDiagonal;
    return resample(image, [&](double x, double y, float* out) {
        const double dx = x - f.cx, dy = y - f.cy;
        const double u = std::sqrt(dx * dx + dy * dy) / radius;
        // At +100 and half the radius, u is 0.5 and the factor 1 - 0.35 x 0.25 = 0.9125, so the
        // pixel reads from nearer the centre.
        const double factor = u < 1 ? 1 - scale * (1 - u) * (1 - u) : 1.0;
        sampleClamped(image, f.cx + dx * factor, f.cy + dy * factor, out);
    });
}

// ---- Defringe -------------------------------------------------------------------------------------------

struct DefringeEntry {
    // -1 lies outside the 0..100 that defringeShare returns, so an unfilled entry matches no
    // request.
    double purple = -1, green = -1;
    QByteArray data;
    std::shared_ptr<const ColorCube> cube;
};

// The one kept entry; guarded by cubeCacheLock().
DefringeEntry& defringeCache() {
    static DefringeEntry entry;
    return entry;
}

QByteArray buildDefringeCube(double purple, double green) {
    const int n = cubeDimension;
    QByteArray bytes(qsizetype(std::size_t(n) * n * n * 4 * sizeof(float)), Qt::Uninitialized);
    auto* cells = reinterpret_cast<float*>(bytes.data());
    // Sets every alpha to 1; the loop below writes only the three colours.
    std::fill_n(cells, std::size_t(n) * n * n * 4, 1.0f);
    float* cell = cells;
    for (int bi = 0; bi < n; ++bi)
        for (int gi = 0; gi < n; ++gi)
            for (int ri = 0; ri < n; ++ri, cell += 4) {
                const double r = ri / 31.0, g = gi / 31.0, b = bi / 31.0;
                const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
                const double c = mx - mn;
                double hue = 0;
                // A nearly grey cell keeps hue 0, which is 75 degrees from purple and 130 from
                // green. Both weights are then 0 and the cell stays as it is.
                if (c > 0.0001) {
                    if (r == mx) hue = 60 * std::fmod((g - b) / c, 6.0);
                    else if (g == mx) hue = 60 * ((b - r) / c + 2);
                    else hue = 60 * ((r - g) / c + 4);
                    // fmod keeps the sign, so reds leaning to blue come out negative: (1, 0, 0.5)
                    // gives -30, which becomes 330.
                    if (hue < 0) hue += 360;
                }
                double dp = std::fabs(hue - 285), dg = std::fabs(hue - 130);
                // Hue is a circle, so a distance over 180 is taken the other way round.
                if (dp > 180) dp = 360 - dp;
                if (dg > 180) dg = 360 - dg;
                // Full magenta has hue 300, 15 from the purple centre; with purple at 100 its
                // weight is 1 - 15/55, about 0.73, and red falls from 1 to about 0.48. The purple
                // band (230 to 340) and the green one (85 to 175) do not meet, so at most one
                // weight is above 0.
                const double wp = purple / 100 * std::max(0.0, 1 - dp / 55);
                const double wg = green / 100 * std::max(0.0, 1 - dg / 45);
                const double k = std::min(wp + wg, 1.0);
                const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                cell[0] = float(r + (y - r) * k);
                cell[1] = float(g + (y - g) * k);
                cell[2] = float(b + (y - b) * k);
            }
    return bytes;
}

// The slider as the cube reads it: 0..100, so a negative value never pushes colours away from grey.
double defringeShare(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 100.0); }

// The caller must hold cubeCacheLock and copy what it needs before letting go, since the next call
// with other values overwrites the entry the reference points to. A miss builds the cube under the
// lock, so other users wait for it.
const DefringeEntry& defringeEntry(double purple, double green) {
    purple = defringeShare(purple);
    green = defringeShare(green);
    DefringeEntry& entry = defringeCache();
    if (entry.cube && entry.purple == purple && entry.green == green) return entry;
    QByteArray data = buildDefringeCube(purple, green);
    std::vector<float> cells(std::size_t(data.size()) / sizeof(float));
    std::memcpy(cells.data(), data.constData(), cells.size() * sizeof(float));
    auto cube = ColorCube::make(cubeDimension, std::move(cells), ColorSpace::displayP3);
    entry.purple = purple;
    entry.green = green;
    entry.data = std::move(data);
    // When make gives no cube the pointer is null, so the next call misses and builds again, and
    // defringe leaves the image unchanged.
    entry.cube = cube ? std::make_shared<const ColorCube>(std::move(*cube)) : nullptr;
    return entry;
}

// The shared pointer is copied while the lock is held, so a render keeps its cube even if another
// thread replaces the entry meanwhile.
std::shared_ptr<const ColorCube> defringeCube(double purple, double green) {
    std::lock_guard guard(cubeCacheLock());
    return defringeEntry(purple, green).cube;
}

// 1 where the luminance changes sharply (above 0.07 of local difference), 0 in flat areas (below 0.02).
Image fringeEdgeMask(const Image& image) {
    // A long side of 4000 pixels gives s = 4.8, so the two lengths passed on are 14.4 and 7.2.
    const double s = std::max(image.width(), image.height()) * 0.0012;
    const Image edge = imaging::localLuminanceDifference(image, 3 * s, 1.5 * s);
    if (edge.isEmpty()) return {};
    std::vector<float> table(1024);
    for (int i = 0; i < 1024; ++i) {
        // A smooth step: a difference of 0.045 lies halfway up the ramp and gives 0.5.
        const double v = std::clamp((i / 1023.0 - 0.02) / 0.05, 0.0, 1.0);
        table[std::size_t(i)] = float(std::clamp(v * v * (3 - 2 * v), 0.0, 1.0));
    }
    return imaging::applyCurves(edge, ColorCurves::grey(table));
}

Image defringe(const Image& image, double purple, double green) {
    const auto cube = defringeCube(purple, green);
    if (!cube) return image;
    const Image mask = fringeEdgeMask(image);
    if (mask.isEmpty()) return image;
    const int width = image.width();
    Image out = imaging::mapRows(image, [&](const float* s, float* d, int y) {
        const float* m = mask.row(y);
        // Copying the row first leaves alpha, and each pixel skipped below, as it was.
        std::copy_n(s, std::size_t(width) * 4, d);
        for (int x = 0; x < width; ++x) {
            const float weight = std::clamp(m[x], 0.0f, 1.0f);
            // Written as a negation so that a mask value that is not a number is skipped as well.
            if (!(weight > 0)) continue;
            float r = s[4 * x], g = s[4 * x + 1], b = s[4 * x + 2];
            cube->apply(r, g, b);
            d[4 * x] += (r - d[4 * x]) * weight;
            d[4 * x + 1] += (g - d[4 * x + 1]) * weight;
            d[4 * x + 2] += (b - d[4 * x + 2]) * weight;
        }
    });
    return out.isEmpty() ? image : out;
}

// ---- Lateral chromatic aberration -------------------------------------------------------------------------

Image lateralFringe(const Image& image, double fringe) {
    const double d = fringe <= -100 ? -0.004 : std::min(fringe, 100.0) / 100 * 0.004;
    const double redScale = 1 + d, blueScale = 1 - d;
    const Frame f(image.extent());
    const Extent e = image.extent();
    return resample(image, [&](double x, double y, float* out) {
        float red[4], blue[4];
        // Dividing by the scale enlarges the channel. At fringe 100, a point 3000 pixels from the
        // centre reads red from about 2988 and blue from about 3012.
        sampleClamped(image, f.cx + (x - f.cx) / redScale, f.cy + (y - f.cy) / redScale, red);
        sampleClamped(image, f.cx + (x - f.cx) / blueScale, f.cy + (y - f.cy) / blueScale, blue);
        out[0] = red[0];
        // Green is the fixed reference and is read from its own pixel, without interpolation; the
        // cast drops the half added for the pixel centre.
        out[1] = image.pixel(int(x - e.x), int(y - e.y))[1];
        out[2] = blue[2];
        out[3] = 1.0f;
    });
}

} // namespace

// These tests must agree with those that start the steps in applyLensCorrections. The vignette
// midpoint is left out because it has no effect without an amount.
bool lensCorrectionsAreNeutral(const Detail& detail) {
    return !moves(detail.lensVignette) && !moves(detail.distortion) && !(detail.defringePurple > 0) &&
           !(detail.defringeGreen > 0) && !moves(detail.fringe);
}

Image applyLensCorrections(const Image& image, const Detail& detail) {
    if (image.isEmpty() || image.channels() != 4 || image.width() <= 1 || image.height() <= 1) return image;
    if (lensCorrectionsAreNeutral(detail)) return image;
    // The vignette checks its own amount; the other steps rely on the tests here.
    Image result = lensVignette(image, detail.lensVignette, detail.lensVignetteMidpoint);
    if (moves(detail.distortion)) result = bumpDistortion(result, detail.distortion);
    if (detail.defringePurple > 0 || detail.defringeGreen > 0)
        result = defringe(result, detail.defringePurple, detail.defringeGreen);
    if (moves(detail.fringe)) result = lateralFringe(result, detail.fringe);
    return result;
}

// The bytes are returned even when no ColorCube could be made from them, and they outlive a later
// replacement of the entry.
QByteArray defringeCubeData(double purple, double green) {
    std::lock_guard guard(cubeCacheLock());
    return defringeEntry(purple, green).data;
}

} // namespace lumivale::Renderer
