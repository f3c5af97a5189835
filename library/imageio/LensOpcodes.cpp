/*
 * Turns an opcode list into a few lens coefficients and corrects an image with them. parse() walks
 * the list with a bounds-checked big-endian reader and gives up at the first opcode that does not
 * fit. apply() first scales the pixels by their distance from the vignette centre, then, if there
 * is a warp, fills a second image by computing for each output pixel the place in the scaled one
 * to sample. Both passes run rows in parallel, and each row writes only its own pixels.
 */
#include <tbb/parallel_for.h>

#include "imageio/LensOpcodes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumivale::LensOpcodes {

namespace {

// Keeps a reference to the bytes, so the array must outlive the reader. The reads check the
// remaining length but seek() does not: pass it only positions already checked against size().
class Reader {
public:
    explicit Reader(const QByteArray& b) : b_(b) {}
    bool u32(std::uint32_t& v) {
        if (pos_ + 4 > b_.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | std::uint8_t(b_[pos_ + i]);
        pos_ += 4;
        return true;
    }
    // Fails on infinity and NaN as well as on too few bytes, so no such coefficient gets through.
    // The bytes are gathered into an integer first, which makes the result independent of the
    // machine's byte order.
    bool f64(double& v) {
        if (pos_ + 8 > b_.size()) return false;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | std::uint8_t(b_[pos_ + i]);
        std::memcpy(&v, &bits, 8);
        pos_ += 8;
        return std::isfinite(v);
    }
    qsizetype position() const { return pos_; }
    void seek(qsizetype p) { pos_ = p; }
    qsizetype size() const { return b_.size(); }

private:
    const QByteArray& b_;
    qsizetype pos_ = 0;
};

float sampleBilinear(const Image& img, double x, double y, int c) {
    const int w = img.width(), h = img.height();
    // NaN passes through std::clamp and int(NaN) is undefined: a position that is no number is the edge.
    if (!std::isfinite(x)) x = x > 0 ? w - 1 : 0;
    if (!std::isfinite(y)) y = y > 0 ? h - 1 : 0;
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int x0 = int(x), y0 = int(y);
    // In the last column or row the second neighbour is the same pixel: with w = 100 and x = 99,
    // x0 and x1 are both 99 and fx is 0, so nothing past the edge is read.
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = float(x - x0), fy = float(y - y0);
    const float a = img.pixel(x0, y0)[c], b = img.pixel(x1, y0)[c];
    const float d = img.pixel(x0, y1)[c], e = img.pixel(x1, y1)[c];
    return (a + (b - a) * fx) * (1 - fy) + (d + (e - d) * fx) * fy;
}

// Coefficients of real lenses stay within a few units; anything far beyond only makes sample positions
// overflow. Centres are fractions of the image.
constexpr double maxCoefficient = 1e3;

bool isCentre(const double* c) {
    return c[0] >= 0 && c[0] <= 1 && c[1] >= 0 && c[1] <= 1;
}

bool areModest(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(values[i]) <= maxCoefficient)) return false;
    return true;
}

} // namespace

std::optional<Corrections> parse(const QByteArray& list) {
    Reader in(list);
    std::uint32_t count = 0;
    if (!in.u32(count) || count > 1000) return std::nullopt;
    Corrections result;
    for (std::uint32_t k = 0; k < count; ++k) {
        std::uint32_t id = 0, version = 0, flags = 0, size = 0;
        if (!in.u32(id) || !in.u32(version) || !in.u32(flags) || !in.u32(size)) return std::nullopt;
        // Checked against the list before any parameter is read; the next opcode starts here
        // however much of this one was used.
        const qsizetype end = in.position() + qsizetype(size);
        if (end > in.size()) return std::nullopt;
        if (id == 1) { // WarpRectilinear
            std::uint32_t planes = 0;
            // A plane has six doubles (48 bytes) and the centre two (16): one plane makes 68
            // bytes, three make 164. Bounding planes first keeps the product from overflowing.
            if (!in.u32(planes) || planes < 1 || planes > 4 || size != 4 + planes * 48 + 16) return std::nullopt;
            for (int i = 0; i < 4; ++i)
                if (!in.f64(result.radial[i])) return std::nullopt;
            for (int i = 0; i < 2; ++i)
                if (!in.f64(result.tangential[i])) return std::nullopt;
            // Steps over the sets of further planes; the first one serves all channels.
            in.seek(end - 16);
            if (!in.f64(result.warpCentre[0]) || !in.f64(result.warpCentre[1])) return std::nullopt;
            if (!isCentre(result.warpCentre) || !areModest(result.radial, 4) || !areModest(result.tangential, 2))
                return std::nullopt;
            result.warp = true;
        } else if (id == 3) { // FixVignetteRadial
            if (size != 56) return std::nullopt;
            for (int i = 0; i < 5; ++i)
                if (!in.f64(result.gain[i])) return std::nullopt;
            if (!in.f64(result.vignetteCentre[0]) || !in.f64(result.vignetteCentre[1])) return std::nullopt;
            if (!isCentre(result.vignetteCentre) || !areModest(result.gain, 5)) return std::nullopt;
            result.vignette = true;
        }
        in.seek(end);
    }
    if (!result.any()) return std::nullopt;
    return result;
}

Image apply(const Image& stored, const Corrections& k) {
    if (stored.isEmpty() || !k.any()) return stored;
    const int w = stored.width(), h = stored.height(), ch = stored.channels();
    Image source = stored;
    if (k.vignette) {
        const double cx = k.vignetteCentre[0] * (w - 1), cy = k.vignetteCentre[1] * (h - 1);
        // The distance to the farthest corner, so r2 runs from 0 to 1. The floor of 1.0 prevents a
        // division by zero in a 1 x 1 image, where all four distances are 0.
        const double rmax = std::max({std::hypot(cx, cy), std::hypot(w - 1 - cx, cy), std::hypot(cx, h - 1 - cy),
                                      std::hypot(w - 1 - cx, h - 1 - cy), 1.0});
        float* data = source.mutableData();
        tbb::parallel_for(0, h, [&](int y) {
            for (int x = 0; x < w; ++x) {
                const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (rmax * rmax);
                // power steps through r^2, r^4 and so on to r^10. With gain[0] = 0.4 and the rest
                // 0, a pixel halfway to the farthest corner has r2 = 0.25 and is multiplied by
                // 1.1, the corner itself by 1.4.
                double gain = 1, power = r2;
                for (double g : k.gain) {
                    gain += g * power;
                    power *= r2;
                }
                float* p = data + (std::size_t(y) * w + x) * ch;
                // A fourth channel is not light and keeps its value.
                for (int c = 0; c < std::min(ch, 3); ++c) p[c] *= float(gain);
            }
        });
    }
    if (!k.warp) return source;
    Image out = Image::uninitialized({0, 0, w, h}, ch);
    if (out.isEmpty()) return source;
    const double cx = k.warpCentre[0] * (w - 1), cy = k.warpCentre[1] * (h - 1);
    const double rmax = std::max({std::hypot(cx, cy), std::hypot(w - 1 - cx, cy), std::hypot(cx, h - 1 - cy),
                                  std::hypot(w - 1 - cx, h - 1 - cy), 1.0});
    tbb::parallel_for(0, h, [&](int y) {
        float* o = out.mutableRow(y);
        for (int x = 0; x < w; ++x) {
            const double dx = (x - cx) / rmax, dy = (y - cy) / rmax;
            const double r2 = dx * dx + dy * dy;
            // The radial polynomial in nested form. With radial = {1, 0.1, 0, 0} the farthest
            // corner (r2 = 1) gets f = 1.1 and samples 10% farther out, which the sampler clamps
            // to the edge.
            const double f = k.radial[0] + r2 * (k.radial[1] + r2 * (k.radial[2] + r2 * k.radial[3]));
            const double sx = dx * f + 2 * k.tangential[0] * dx * dy + k.tangential[1] * (r2 + 2 * dx * dx);
            const double sy = dy * f + k.tangential[0] * (r2 + 2 * dy * dy) + 2 * k.tangential[1] * dx * dy;
            for (int c = 0; c < ch; ++c) o[x * ch + c] = sampleBilinear(source, cx + sx * rmax, cy + sy * rmax, c);
        }
    });
    return out;
}

} // namespace lumivale::LensOpcodes
