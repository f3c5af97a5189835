#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "imageio/RawDetail.h"

#include "imaging/LargeBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::RawDetail {

namespace {

// One float plane of a band, a view into the band's scratch memory. Planes are left unset: every
// producer below writes all of a plane before anything reads it.
struct Plane {
    float* values = nullptr;
    float& operator[](std::size_t i) { return values[i]; }
    float operator[](std::size_t i) const { return values[i]; }
    float* data() { return values; }
    const float* data() const { return values; }
};

// The scratch planes of one band, kept per thread for the whole image so that a band allocates nothing.
struct BandPlanes {
    static constexpr int count = 8;
    imaging::LargeBuffer<float> store;
    std::size_t capacity = 0;

    Plane plane(int k) { return Plane{store.get() + capacity * k}; }
    void reserve(std::size_t n) {
        if (n <= capacity) return;
        store = imaging::allocateLargeBuffer<float>(n * count);
        capacity = n;
    }
};

// Runs f for every row; the bands themselves run in parallel, so within a band this is a plain loop.
template <typename F>
void eachRow(int h, F&& f) {
    for (int y = 0; y < h; ++y) f(y);
}

// Columns of the image from which a row's running sum starts afresh: a part of the image that starts at
// one of them sums its rows as the whole image does, to the last bit.
constexpr int sumColumns = 64;

// Mean over a (2r + 1) square, edges repeated: horizontal then vertical running sums, through `tmp`. The
// planes' first column is column `left` of the image.
void boxBlur(Plane& p, Plane& tmp, int w, int h, int r, int left) {
    if (r <= 0) return;
    const float norm = 1.0f / float(2 * r + 1);
    eachRow(h, [&](int y) {
        const float* in = p.data() + std::size_t(y) * w;
        float* out = tmp.data() + std::size_t(y) * w;
        double sum = 0;
        for (int x = 0; x < w; ++x) {
            if (x == 0 || (left + x) % sumColumns == 0) {
                sum = 0;
                for (int k = -r; k <= r; ++k) sum += in[std::clamp(x + k, 0, w - 1)];
            }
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
        const auto edge = [&](int x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) acc += kernel[k + radius] * in[std::clamp(x + k, 0, w - 1)];
            out[x] = acc;
        };
        // Only the first and last `radius` pixels reach past the row; the rest needs no clamping.
        const int inner0 = std::min(radius, w), inner1 = std::max(inner0, w - radius);
        for (int x = 0; x < inner0; ++x) edge(x);
        std::fill(out + inner0, out + inner1, 0.0f);
        for (int k = -radius; k <= radius; ++k) {
            const float weight = kernel[k + radius];
            for (int x = inner0; x < inner1; ++x) out[x] += weight * in[x + k];
        }
        for (int x = inner1; x < w; ++x) edge(x);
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
void guided(const Plane& y, Plane& out, Plane& tmp, Plane& mean, Plane& square, int w, int h, int r,
            float eps, int left) {
    eachRow(h, [&](int row) {
        for (std::size_t i = std::size_t(row) * w; i < std::size_t(row + 1) * w; ++i) {
            mean[i] = y[i];
            square[i] = y[i] * y[i];
        }
    });
    boxBlur(mean, tmp, w, h, r, left);
    boxBlur(square, tmp, w, h, r, left);
    // a into mean's place, b into square's place.
    eachRow(h, [&](int row) {
        for (std::size_t i = std::size_t(row) * w; i < std::size_t(row + 1) * w; ++i) {
            const float variance = std::max(0.0f, square[i] - mean[i] * mean[i]);
            const float a = variance / (variance + eps);
            square[i] = mean[i] * (1 - a);
            mean[i] = a;
        }
    });
    boxBlur(mean, tmp, w, h, r, left);
    boxBlur(square, tmp, w, h, r, left);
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

// The whole treatment of rows [a0, a1) of the input (w columns as read gives them, the first of them
// column `left` of the image), held in the band's planes; rows [y0, y1) of the result, which lie far
// enough inside for the local edges not to reach them, go to `result`, whose first column is column
// `outX` of the input's.
void processBand(const RowReader& read, int w, int left, Image& result, int outX, const Settings& s,
                 BandPlanes& planes, int a0, int a1, int y0, int y1) {
    const int h = a1 - a0;
    const std::size_t n = std::size_t(w) * h;
    planes.reserve(n + std::size_t(w) * 4); // the last plane's tail holds one input row
    Plane g[3] = {planes.plane(0), planes.plane(1), planes.plane(2)};
    Plane y = planes.plane(3), tmp = planes.plane(4), out = planes.plane(5), mean = planes.plane(6),
          square = planes.plane(7);
    float* scratch = square.data() + n;
    for (int row = 0; row < h; ++row) {
        const float* px = read(a0 + row, scratch);
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(row) * w + x;
            for (int c = 0; c < 3; ++c) g[c][i] = std::sqrt(std::max(0.0f, px[x * 4 + c]));
            y[i] = (g[0][i] + 2 * g[1][i] + g[2][i]) * 0.25f;
        }
    }
    if (s.colour > 0)
        for (int c = 0; c < 3; ++c) {
            for (std::size_t i = 0; i < n; ++i) g[c][i] -= y[i];
            boxBlur(g[c], tmp, w, h, s.colourRadius, left);
            boxBlur(g[c], tmp, w, h, s.colourRadius, left);
            for (std::size_t i = 0; i < n; ++i) g[c][i] += y[i];
        }
    if (s.luminance > 0) {
        // Noise in square-root units, as a decode at this scale still shows it.
        const float noise = 0.045f * s.luminance * float(std::min(1.0, s.scale * 2));
        const float eps = noise * noise * (1.5f - s.contrast);
        guided(y, out, tmp, mean, square, w, h, 2, std::max(eps, 1e-10f), left);
        const float keep = s.detail / 3.0f;
        for (std::size_t i = 0; i < n; ++i) out[i] += keep * (y[i] - out[i]);
    } else {
        std::copy(y.data(), y.data() + n, out.data());
    }
    if (s.sharpen) {
        Plane& blurred = mean;
        std::copy(out.data(), out.data() + n, blurred.data());
        gaussianBlur(blurred, tmp, w, h, s.sigma);
        for (std::size_t i = 0; i < n; ++i) out[i] += s.sharpness * (out[i] - blurred[i]);
    }
    const int columns = result.width();
    for (int row = y0 - a0; row < y1 - a0; ++row) {
        const float* px = read(a0 + row, scratch) + 4 * std::size_t(outX);
        float* o = result.mutableRow(a0 + row - result.extent().y);
        for (int x = 0; x < columns; ++x) {
            const std::size_t i = std::size_t(row) * w + x + outX;
            const float delta = out[i] - y[i];
            for (int c = 0; c < 3; ++c) {
                const float v = std::max(0.0f, g[c][i] + delta);
                o[x * 4 + c] = v * v;
            }
            o[x * 4 + 3] = px[x * 4 + 3];
        }
    }
}

Settings settingsOf(const Amounts& amounts) {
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
    return s;
}

bool nothingToDo(const Settings& s) { return !(s.luminance > 0) && !(s.colour > 0) && !s.sharpen; }

// Bands of rows with an apron wider than every filter's reach, so each band's own rows come out as a
// whole-image pass would give them, and the working set stays small. The bands depend on the image size
// only, so the result does not depend on the thread count; the apron holds across the rows too.
constexpr int bandRows = 64;

int apronOf(const Settings& s) {
    return (s.colour > 0 ? 2 * s.colourRadius : 0) + (s.luminance > 0 ? 4 : 0) +
           (s.sharpen ? int(std::ceil(s.sigma * 3)) : 0) + 2;
}

// What develop reads for `part` (inside the image): the apron beside it, and the rows of the bands it
// touches with theirs.
Extent inputOf(int width, int height, const Settings& s, const Extent& part) {
    if (nothingToDo(s)) return part;
    const int apron = apronOf(s);
    // From a column where the rows' running sums start afresh, a whole stretch of them before the apron:
    // the first stretch's sums start from the part's edge, not the image's.
    const int x0 = std::max(0, (std::max(0, part.x - apron) / sumColumns - 1) * sumColumns);
    const int x1 = std::min(width, part.x + part.width + apron);
    const int y0 = std::max(0, (part.y / bandRows) * bandRows - apron);
    const int y1 = std::min(height, ((part.y + part.height - 1) / bandRows + 1) * bandRows + apron);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Part of the developed image, read through `read` over the columns of `input` (inputOf the part).
Image developOver(int height, const RowReader& read, const Settings& s, const Extent& part, const Extent& input) {
    Image result = Image::uninitialized(part, 4);
    if (result.isEmpty()) return result;
    const int outX = part.x - input.x;
    if (nothingToDo(s)) {
        tbb::enumerable_thread_specific<std::vector<float>> rows(
            [&] { return std::vector<float>(std::size_t(input.width) * 4); });
        tbb::parallel_for(part.y, part.y + part.height, [&](int y) {
            const float* in = read(y, rows.local().data()) + 4 * std::size_t(outX);
            std::copy(in, in + std::size_t(part.width) * 4, result.mutableRow(y - part.y));
        });
        return result;
    }
    const int apron = apronOf(s);
    const int firstBand = part.y / bandRows, bands = (part.y + part.height - 1) / bandRows - firstBand + 1;
    tbb::enumerable_thread_specific<BandPlanes> planes;
    try {
        tbb::parallel_for(0, bands, [&](int b) {
            const int y0 = (firstBand + b) * bandRows, y1 = std::min(height, y0 + bandRows);
            const int a0 = std::max(0, y0 - apron), a1 = std::min(height, y1 + apron);
            processBand(read, input.width, input.x, result, outX, s, planes.local(), a0, a1,
                        std::max(y0, part.y), std::min(y1, part.y + part.height));
        });
    } catch (const std::bad_alloc&) {
        return Image();
    }
    return result;
}

} // namespace

Image develop(int width, int height, const RowReader& read, const Amounts& amounts) {
    const Extent whole{0, 0, width, height};
    if (whole.isEmpty()) return Image();
    return developOver(height, read, settingsOf(amounts), whole, whole);
}

Extent inputOf(int width, int height, const Amounts& amounts, const Extent& part) {
    return inputOf(width, height, settingsOf(amounts), part);
}

Image developPart(int width, int height, const RowReader& read, const Amounts& amounts, const Extent& part) {
    if (part.isEmpty() || part.x < 0 || part.y < 0 || part.x > width - part.width || part.y > height - part.height)
        return Image();
    const Settings s = settingsOf(amounts);
    return developOver(height, read, s, part, inputOf(width, height, s, part));
}

} // namespace lumivale::RawDetail
