#include <tbb/parallel_for.h>

#include "imageio/RawDetail.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::RawDetail {

namespace {

using Plane = std::vector<float>;

// Mean over a (2r + 1) square, edges repeated. Horizontal then vertical running sums.
void boxBlur(Plane& p, int w, int h, int r) {
    if (r <= 0) return;
    Plane tmp(p.size());
    const float norm = 1.0f / float(2 * r + 1);
    tbb::parallel_for(0, h, [&](int y) {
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
    tbb::parallel_for(0, (w + block - 1) / block, [&](int b) {
        const int x0 = b * block, x1 = std::min(w, x0 + block);
        std::vector<double> sum(x1 - x0, 0.0);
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
    });
}

void gaussianBlur(Plane& p, int w, int h, double sigma) {
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(2 * radius + 1);
    double sum = 0;
    for (int k = -radius; k <= radius; ++k) sum += kernel[k + radius] = float(std::exp(-k * k / (2 * sigma * sigma)));
    for (float& k : kernel) k = float(k / sum);
    Plane tmp(p.size());
    tbb::parallel_for(0, h, [&](int y) {
        const float* in = p.data() + std::size_t(y) * w;
        float* out = tmp.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) acc += kernel[k + radius] * in[std::clamp(x + k, 0, w - 1)];
            out[x] = acc;
        }
    });
    tbb::parallel_for(0, h, [&](int y) {
        float* out = p.data() + std::size_t(y) * w;
        std::fill(out, out + w, 0.0f);
        for (int k = -radius; k <= radius; ++k) {
            const float* in = tmp.data() + std::size_t(std::clamp(y + k, 0, h - 1)) * w;
            const float weight = kernel[k + radius];
            for (int x = 0; x < w; ++x) out[x] += weight * in[x];
        }
    });
}

// He, Sun and Tang's guided filter with the image as its own guide.
Plane guided(const Plane& y, int w, int h, int r, float eps) {
    Plane mean = y, square(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) square[i] = y[i] * y[i];
    boxBlur(mean, w, h, r);
    boxBlur(square, w, h, r);
    Plane a(y.size()), b(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const float variance = std::max(0.0f, square[i] - mean[i] * mean[i]);
        a[i] = variance / (variance + eps);
        b[i] = mean[i] * (1 - a[i]);
    }
    boxBlur(a, w, h, r);
    boxBlur(b, w, h, r);
    Plane out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = a[i] * y[i] + b[i];
    return out;
}

} // namespace

void apply(Image& image, const Amounts& amounts) {
    if (image.isEmpty() || image.channels() != 4) return;
    const double scale = std::clamp(amounts.scale, 0.001, 1.0);
    const float luminance = std::clamp(amounts.luminanceNoise, 0.0f, 1.0f);
    const float colour = std::clamp(amounts.colorNoise, 0.0f, 1.0f);
    const float sharpness = std::clamp(amounts.sharpness, 0.0f, 2.0f);
    const double sigma = 1.0 * scale;
    const bool sharpen = sharpness > 0 && sigma >= 0.33;
    if (!(luminance > 0) && !(colour > 0) && !sharpen) return;

    const int w = image.width(), h = image.height();
    const std::size_t n = std::size_t(w) * h;
    Plane g[3] = {Plane(n), Plane(n), Plane(n)};
    Plane y(n);
    float* px = image.mutableData();
    tbb::parallel_for(0, h, [&](int row) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(row) * w + x;
            for (int c = 0; c < 3; ++c) g[c][i] = std::sqrt(std::max(0.0f, px[i * 4 + c]));
            y[i] = (g[0][i] + 2 * g[1][i] + g[2][i]) * 0.25f;
        }
    });

    if (colour > 0) {
        const int radius = std::max(1, int(std::lround(colour * 8 * scale)));
        for (int c = 0; c < 3; ++c) {
            Plane d(n);
            for (std::size_t i = 0; i < n; ++i) d[i] = g[c][i] - y[i];
            boxBlur(d, w, h, radius);
            boxBlur(d, w, h, radius);
            for (std::size_t i = 0; i < n; ++i) g[c][i] = y[i] + d[i];
        }
    }

    Plane out = y;
    if (luminance > 0) {
        // Noise in square-root units, as a decode at this scale still shows it.
        const float noise = 0.045f * luminance * float(std::min(1.0, scale * 2));
        const float contrast = std::clamp(amounts.contrast, 0.0f, 1.0f);
        const float eps = noise * noise * (1.5f - contrast);
        out = guided(y, w, h, 2, std::max(eps, 1e-10f));
        const float keep = std::clamp(amounts.detail, 0.0f, 3.0f) / 3.0f;
        for (std::size_t i = 0; i < n; ++i) out[i] += keep * (y[i] - out[i]);
    }
    if (sharpen) {
        Plane blurred = out;
        gaussianBlur(blurred, w, h, sigma);
        for (std::size_t i = 0; i < n; ++i) out[i] += sharpness * (out[i] - blurred[i]);
    }

    tbb::parallel_for(0, h, [&](int row) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(row) * w + x;
            const float delta = out[i] - y[i];
            for (int c = 0; c < 3; ++c) {
                const float v = std::max(0.0f, g[c][i] + delta);
                px[i * 4 + c] = v * v;
            }
        }
    });
}

} // namespace lumivale::RawDetail
