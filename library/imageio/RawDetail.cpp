#include <tbb/parallel_for.h>

#include "imageio/RawDetail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace lumivale::RawDetail {

namespace {

// One float plane, left unset on creation: every producer below writes all of it.
struct Plane {
    std::unique_ptr<float[]> values;
    explicit Plane(std::size_t n) : values(new float[n]) {}
    float& operator[](std::size_t i) { return values[i]; }
    float operator[](std::size_t i) const { return values[i]; }
    float* data() { return values.get(); }
    const float* data() const { return values.get(); }
};

// Runs f for every row; the bands themselves run in parallel, so within a band this is a plain loop.
template <typename F>
void eachRow(int h, F&& f) {
    for (int y = 0; y < h; ++y) f(y);
}

// Mean over a (2r + 1) square, edges repeated: horizontal then vertical running sums, through `tmp`.
void boxBlur(Plane& p, Plane& tmp, int w, int h, int r) {
    if (r <= 0) return;
    const float norm = 1.0f / float(2 * r + 1);
    eachRow(h, [&](int y) {
        const float* in = p.data() + std::size_t(y) * w;
        float* out = tmp.data() + std::size_t(y) * w;
        double sum = 0;
        for (int k = -r; k <= r; ++k) sum += in[std::clamp(k, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            out[x] = float(sum) * norm;
            sum += in[std::min(x + r + 1, w - 1)] - in[std::max(x - r, 0)];
        }
    });
    const int block = 64;
    for (int b = 0; b < (w + block - 1) / block; ++b) {
        const int x0 = b * block, x1 = std::min(w, x0 + block);
        double sum[block];
        std::fill(sum, sum + block, 0.0);
        for (int k = -r; k <= r; ++k) {
            const float* row = tmp.data() + std::size_t(std::clamp(k, 0, h - 1)) * w;
            for (int x = x0; x < x1; ++x) sum[x - x0] += row[x];
        }
        for (int y = 0; y < h; ++y) {
            float* out = p.data() + std::size_t(y) * w;
            const float* add = tmp.data() + std::size_t(std::min(y + r + 1, h - 1)) * w;
            const float* sub = tmp.data() + std::size_t(std::max(y - r, 0)) * w;
            for (int x = x0; x < x1; ++x) {
                out[x] = float(sum[x - x0]) * norm;
                sum[x - x0] += add[x] - sub[x];
            }
        }
    }
}

void gaussianBlur(Plane& p, Plane& tmp, int w, int h, double sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] = float(std::exp(-k * k / (2 * sigma * sigma)));
    for (float& k : kernel) k = float(k / sum);
    eachRow(h, [&](int y) {
        const float* in = p.data() + std::size_t(y) * w;
        float* out = tmp.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) acc += kernel[k + radius] * in[std::clamp(x + k, 0, w - 1)];
            out[x] = acc;
        }
    });
    eachRow(h, [&](int y) {
        float* out = p.data() + std::size_t(y) * w;
        std::fill(out, out + w, 0.0f);
        for (int k = -radius; k <= radius; ++k) {
            const float* in = tmp.data() + std::size_t(std::clamp(y + k, 0, h - 1)) * w;
            const float weight = kernel[k + radius];
            for (int x = 0; x < w; ++x) out[x] += weight * in[x];
        }
    });
}

// He, Sun and Tang's guided filter with the image as its own guide; the result goes to `out`.
void guided(const Plane& y, Plane& out, Plane& tmp, int w, int h, int r, float eps) {
    const std::size_t n = std::size_t(w) * h;
    Plane mean(n), square(n);
    eachRow(h, [&](int row) {
        for (std::size_t i = std::size_t(row) * w; i < std::size_t(row + 1) * w; ++i) {
            mean[i] = y[i];
            square[i] = y[i] * y[i];
        }
    });
    boxBlur(mean, tmp, w, h, r);
    boxBlur(square, tmp, w, h, r);
    // a into mean's place, b into square's place.
    eachRow(h, [&](int row) {
        for (std::size_t i = std::size_t(row) * w; i < std::size_t(row + 1) * w; ++i) {
            const float variance = std::max(0.0f, square[i] - mean[i] * mean[i]);
            const float a = variance / (variance + eps);
            square[i] = mean[i] * (1 - a);
            mean[i] = a;
        }
    });
    boxBlur(mean, tmp, w, h, r);
    boxBlur(square, tmp, w, h, r);
    eachRow(h, [&](int row) {
        for (std::size_t i = std::size_t(row) * w; i < std::size_t(row + 1) * w; ++i)
            out[i] = mean[i] * y[i] + square[i];
    });
}

struct Settings {
    float luminance, colour, sharpness, detail, contrast;
    int colourRadius;
    double sigma;
    bool sharpen;
    double scale;
};

// The whole treatment of rows [a0, a1) of the image, held in local planes; rows [y0, y1) of the
// result, which lie far enough inside for the local edges not to reach them, go to `result`.
void processBand(const Image& image, Image& result, const Settings& s, int a0, int a1, int y0, int y1) {
    const int w = image.width(), h = a1 - a0;
    const std::size_t n = std::size_t(w) * h;
    Plane g[3] = {Plane(n), Plane(n), Plane(n)};
    Plane y(n), tmp(n), out(n);
    for (int row = 0; row < h; ++row) {
        const float* px = image.row(a0 + row);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(row) * w + x;
            for (int c = 0; c < 3; ++c) g[c][i] = std::sqrt(std::max(0.0f, px[x * 4 + c]));
            y[i] = (g[0][i] + 2 * g[1][i] + g[2][i]) * 0.25f;
        }
    }
    if (s.colour > 0)
        for (int c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < n; ++i) g[c][i] -= y[i];
            boxBlur(g[c], tmp, w, h, s.colourRadius);
            boxBlur(g[c], tmp, w, h, s.colourRadius);
            for (std::size_t i = 0; i < n; ++i) g[c][i] += y[i];
        }
    if (s.luminance > 0) {
        // Noise in square-root units, as a decode at this scale still shows it.
        const float noise = 0.045f * s.luminance * float(std::min(1.0, s.scale * 2));
        const float eps = noise * noise * (1.5f - s.contrast);
        guided(y, out, tmp, w, h, 2, std::max(eps, 1e-10f));
        const float keep = s.detail / 3.0f;
        for (std::size_t i = 0; i < n; ++i) out[i] += keep * (y[i] - out[i]);
    } else {
        std::copy(y.data(), y.data() + n, out.data());
    }
    if (s.sharpen) {
        Plane blurred(n);
        std::copy(out.data(), out.data() + n, blurred.data());
        gaussianBlur(blurred, tmp, w, h, s.sigma);
        for (std::size_t i = 0; i < n; ++i) out[i] += s.sharpness * (out[i] - blurred[i]);
    }
    for (int row = y0 - a0; row < y1 - a0; ++row) {
        const float* px = image.row(a0 + row);
        float* o = result.mutableRow(a0 + row);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(row) * w + x;
            const float delta = out[i] - y[i];
            for (int c = 0; c < 3; ++c) {
                const float v = std::max(0.0f, g[c][i] + delta);
                o[x * 4 + c] = v * v;
            }
            o[x * 4 + 3] = px[x * 4 + 3];
        }
    }
}

} // namespace

void apply(Image& image, const Amounts& amounts) {
    if (image.isEmpty() || image.channels() != 4) return;
    Settings s;
    s.scale = std::clamp(amounts.scale, 0.001, 1.0);
    s.luminance = std::clamp(amounts.luminanceNoise, 0.0f, 1.0f);
    s.colour = std::clamp(amounts.colorNoise, 0.0f, 1.0f);
    s.sharpness = std::clamp(amounts.sharpness, 0.0f, 2.0f);
    s.detail = std::clamp(amounts.detail, 0.0f, 3.0f);
    s.contrast = std::clamp(amounts.contrast, 0.0f, 1.0f);
    s.sigma = 1.0 * s.scale;
    s.sharpen = s.sharpness > 0 && s.sigma >= 0.33;
    s.colourRadius = std::max(1, int(std::lround(s.colour * 8 * s.scale)));
    if (!(s.luminance > 0) && !(s.colour > 0) && !s.sharpen) return;

    // Bands of rows with an apron wider than every filter's reach, so each band's own rows come out
    // as a whole-image pass would give them, and the working set stays small. The bands depend on the
    // image size only, so the result does not depend on the thread count.
    const int apron = (s.colour > 0 ? 2 * s.colourRadius : 0) + (s.luminance > 0 ? 4 : 0) +
                      (s.sharpen ? int(std::ceil(s.sigma * 3)) : 0) + 2;
    const int h = image.height();
    const int bandRows = 64;
    const int bands = (h + bandRows - 1) / bandRows;
    Image result = Image::uninitialized(image.extent(), 4);
    if (result.isEmpty()) return;
    tbb::parallel_for(0, bands, [&](int b) {
        const int y0 = b * bandRows, y1 = std::min(h, y0 + bandRows);
        processBand(image, result, s, std::max(0, y0 - apron), std::min(h, y1 + apron), y0, y1);
    });
    image = result;
}

} // namespace lumivale::RawDetail
