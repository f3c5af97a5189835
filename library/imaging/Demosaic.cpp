#include "imaging/Demosaic.h"

#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace lumivale::imaging {

namespace {

// How far the chain of steps below reaches (9 samples), rounded up to keep the pattern's phase: a tile
// computes this much more on every side than it writes.
constexpr int apron = 10;
// Tiles written per task: small enough that a tile's planes stay in the core's caches. Even, so every
// tile starts on the same pattern phase.
constexpr int tileWidth = 256, tileHeight = 128;
constexpr int planeCount = 8;

// Keeps gradient weights finite on flat ground; far below any signal in 0..1 units.
constexpr float eps = 1e-6f;
// Keeps a direction share at one half where neither direction has any energy.
constexpr float tiny = 1e-12f;

inline float sq(float v) { return v * v; }

// Index of the mirror image of i inside [0, n), with the edge sample itself not repeated, so the parity
// (and with it the colour of the pattern) is kept.
int mirrored(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

// One tile's working planes, each w x h samples: the mosaic, three planes reused from step to step, the
// axis direction share, and the three colours.
struct Planes {
    int w = 0, h = 0;
    float* cfa = nullptr;
    float* a = nullptr;
    float* b = nullptr;
    float* c = nullptr;
    float* axis = nullptr;
    float* colour[3] = {};
};

// The energy of a high-pass along step s: the difference across the sample (the neighbours' colour)
// and the curvature through it (its own colour). For every sample at least m from the tile's edges.
void highPassEnergy(const float* __restrict cfa, float* __restrict out, int w, int h, int s, int m) {
    for (int i = m; i < h - m; ++i) {
        const float* p = cfa + std::size_t(i) * w;
        float* o = out + std::size_t(i) * w;
        for (int j = m; j < w - m; ++j) {
            const float across = p[j - s] - p[j + s];
            const float curve = p[j] - 0.5f * (p[j - 2 * s] + p[j + 2 * s]);
            o[j] = across * across + curve * curve;
        }
    }
}

// The share of the energy along s1 in both directions' energy, each summed over three samples along its
// own step: the weight of the estimate across s1. One half on flat ground.
void directionShare(const float* __restrict e1, int s1, const float* __restrict e2, int s2, float* __restrict out,
                    int w, int h, int m) {
    for (int i = m; i < h - m; ++i) {
        const std::size_t row = std::size_t(i) * w;
        for (int j = m; j < w - m; ++j) {
            const std::size_t q = row + j;
            const float v1 = e1[q - s1] + e1[q] + e1[q + s1] + tiny;
            const float v2 = e2[q - s2] + e2[q] + e2[q + s2] + tiny;
            out[q] = v1 / (v1 + v2);
        }
    }
}

// A share made firmer by its diagonal neighbours: their mean where it is more decided than the sample's
// own value, which steadies the choice along an edge.
void steadied(const float* __restrict share, float* __restrict out, int w, int h, int m) {
    for (int i = m; i < h - m; ++i) {
        const std::size_t row = std::size_t(i) * w;
        for (int j = m; j < w - m; ++j) {
            const std::size_t q = row + j;
            const float own = share[q];
            const float around = 0.25f * (share[q - w - 1] + share[q - w + 1] + share[q + w - 1] + share[q + w + 1]);
            out[q] = std::fabs(around - 0.5f) > std::fabs(own - 0.5f) ? around : own;
        }
    }
}

// A low-pass of the mosaic (3 x 3 binomial): every colour in it at a fixed proportion whatever the
// phase, so on a linear ramp it is exactly proportional to brightness.
void lowPass(const float* __restrict cfa, float* __restrict out, int w, int h) {
    for (int i = 1; i < h - 1; ++i) {
        const float* p = cfa + std::size_t(i) * w;
        float* o = out + std::size_t(i) * w;
        for (int j = 1; j < w - 1; ++j)
            o[j] = p[j] + 0.5f * (p[j - 1] + p[j + 1] + p[j - w] + p[j + w]) +
                   0.25f * (p[j - w - 1] + p[j - w + 1] + p[j + w - 1] + p[j + w + 1]);
    }
}

// The neighbour at -s scaled by the ratio of the low-pass at the sample to the low-pass halfway to it.
inline float ratioEstimate(float neighbour, float lowHere, float lowThere) {
    const float sum = lowHere + lowThere;
    return neighbour * (sum > tiny ? 2.0f * lowHere / sum : 1.0f);
}

// Two estimates from opposite sides, each weighted by the inverse of the gradient on its own side.
inline float weighted(float fromMinus, float gradMinus, float fromPlus, float gradPlus) {
    return (gradPlus * fromMinus + gradMinus * fromPlus) / (gradMinus + gradPlus);
}

class TileDemosaic {
public:
    TileDemosaic(const BayerPattern& pattern, Planes& p, float* line) : pattern_(pattern), p_(p), line_(line) {}

    void run() {
        const int w = p_.w, h = p_.h;
        // Axis directions: the share of vertical energy weights the horizontal estimate.
        highPassEnergy(p_.cfa, p_.a, w, h, w, 2);
        highPassEnergy(p_.cfa, p_.b, w, h, 1, 2);
        directionShare(p_.a, w, p_.b, 1, p_.c, w, h, 3);
        steadied(p_.c, p_.axis, w, h, 4);
        lowPass(p_.cfa, p_.c, w, h);
        green();
        // Diagonal directions (needed at red and blue samples): the share of the energy along the
        // falling diagonal weights the estimate along the rising one.
        highPassEnergy(p_.cfa, p_.a, w, h, w + 1, 2);
        highPassEnergy(p_.cfa, p_.b, w, h, w - 1, 2);
        directionShare(p_.a, w + 1, p_.b, w - 1, p_.c, w, h, 3);
        steadied(p_.c, p_.a, w, h, 4);
        redAndBlueAtEachOther(p_.a);
        redAndBlueAtGreen(line_);
    }

private:
    int colourAt(int i, int j) const { return pattern_[(i & 1) * 2 + (j & 1)]; }
    int firstNonGreen(int i, int from) const { return colourAt(i, from) == 1 ? from + 1 : from; }
    int firstGreen(int i, int from) const { return colourAt(i, from) == 1 ? from : from + 1; }

    // Green everywhere within 4 of the edges: the sample itself at green, elsewhere the axis estimates
    // mixed by the axis share. Each row is estimated whole (a loop that vectorises), then its green
    // samples put back.
    void green() {
        const int w = p_.w, h = p_.h, m = 4;
        const float* __restrict cfa = p_.cfa;
        const float* __restrict low = p_.c;
        const float* __restrict axis = p_.axis;
        float* __restrict g = p_.colour[1];
        for (int i = m; i < h - m; ++i) {
            const std::size_t row = std::size_t(i) * w;
            for (int j = m; j < w - m; ++j) {
                const std::size_t q = row + j;
                const float* c = cfa + q;
                const float l = low[q];
                const float up = std::fabs(c[-w] - c[w]), side = std::fabs(c[-1] - c[1]);
                const float north = weightOf(up, c[0], c[-2 * w], c[-w], c[-3 * w], c[-2 * w], c[-4 * w]);
                const float south = weightOf(up, c[0], c[2 * w], c[w], c[3 * w], c[2 * w], c[4 * w]);
                const float west = weightOf(side, c[0], c[-2], c[-1], c[-3], c[-2], c[-4]);
                const float east = weightOf(side, c[0], c[2], c[1], c[3], c[2], c[4]);
                const float vertical = weighted(ratioEstimate(c[-w], l, low[q - 2 * w]), north,
                                                ratioEstimate(c[w], l, low[q + 2 * w]), south);
                const float horizontal = weighted(ratioEstimate(c[-1], l, low[q - 2]), west,
                                                  ratioEstimate(c[1], l, low[q + 2]), east);
                const float share = axis[q];
                g[q] = std::max(0.0f, share * horizontal + (1.0f - share) * vertical);
            }
            for (int j = firstGreen(i, m); j < w - m; j += 2) g[row + j] = cfa[row + j];
        }
    }

    // Red at blue samples and blue at red ones, within 6 of the edges: green plus the colour difference
    // of the diagonal neighbours, mixed by the diagonal share. Whole rows again: what lands on green
    // samples is replaced in the last step.
    void redAndBlueAtEachOther(const float* __restrict diagonal) {
        const int w = p_.w, h = p_.h, m = 6;
        const float* __restrict cfa = p_.cfa;
        const float* __restrict g = p_.colour[1];
        const int sp = w + 1, sq = w - 1;
        for (int i = m; i < h - m; ++i) {
            const std::size_t row = std::size_t(i) * w;
            const int own = colourAt(i, firstNonGreen(i, m));
            float* __restrict same = p_.colour[own];
            float* __restrict other = p_.colour[2 - own];
            for (int j = m; j < w - m; ++j) {
                const std::size_t q = row + j;
                const float* c = cfa + q;
                const float fall = std::fabs(c[-sp] - c[sp]), rise = std::fabs(c[-sq] - c[sq]);
                const float nw = eps + fall + std::fabs(c[-sp] - c[-3 * sp]) + std::fabs(g[q] - g[q - 2 * sp]);
                const float se = eps + fall + std::fabs(c[sp] - c[3 * sp]) + std::fabs(g[q] - g[q + 2 * sp]);
                const float ne = eps + rise + std::fabs(c[-sq] - c[-3 * sq]) + std::fabs(g[q] - g[q - 2 * sq]);
                const float sw = eps + rise + std::fabs(c[sq] - c[3 * sq]) + std::fabs(g[q] - g[q + 2 * sq]);
                const float falling = weighted(c[-sp] - g[q - sp], nw, c[sp] - g[q + sp], se);
                const float rising = weighted(c[-sq] - g[q - sq], ne, c[sq] - g[q + sq], sw);
                const float share = diagonal[q];
                same[q] = c[0];
                other[q] = std::max(0.0f, g[q] + share * rising + (1.0f - share) * falling);
            }
        }
    }

    // Red and blue at green samples, within 9 of the edges: green plus the colour difference of the
    // four axis neighbours (which hold both by now), mixed by the axis share. Each row is estimated whole
    // into `line` (the row's other samples are still being read), then its green samples taken over.
    void redAndBlueAtGreen(float* __restrict line) {
        const int w = p_.w, h = p_.h, m = 9;
        const float* __restrict g = p_.colour[1];
        const float* __restrict axis = p_.axis;
        for (int k = 0; k < 3; k += 2) {
            float* __restrict x = p_.colour[k];
            for (int i = m; i < h - m; ++i) {
                const std::size_t row = std::size_t(i) * w;
                for (int j = m; j < w - m; ++j) {
                    const std::size_t q = row + j;
                    const float up = std::fabs(x[q - w] - x[q + w]), side = std::fabs(x[q - 1] - x[q + 1]);
                    const float north = eps + up + std::fabs(g[q] - g[q - 2 * w]) + std::fabs(x[q - w] - x[q - 3 * w]);
                    const float south = eps + up + std::fabs(g[q] - g[q + 2 * w]) + std::fabs(x[q + w] - x[q + 3 * w]);
                    const float west = eps + side + std::fabs(g[q] - g[q - 2]) + std::fabs(x[q - 1] - x[q - 3]);
                    const float east = eps + side + std::fabs(g[q] - g[q + 2]) + std::fabs(x[q + 1] - x[q + 3]);
                    const float vertical = weighted(x[q - w] - g[q - w], north, x[q + w] - g[q + w], south);
                    const float horizontal = weighted(x[q - 1] - g[q - 1], west, x[q + 1] - g[q + 1], east);
                    const float share = axis[q];
                    line[j] = std::max(0.0f, g[q] + share * horizontal + (1.0f - share) * vertical);
                }
                for (int j = firstGreen(i, m); j < w - m; j += 2) x[row + j] = line[j];
            }
        }
    }

    // The gradient weight of one side: the difference across the sample, its own colour's step to that
    // side, and the next two steps outwards.
    static float weightOf(float across, float own, float ownNext, float near, float nearNext, float far,
                          float farNext) {
        return eps + across + std::fabs(own - ownNext) + std::fabs(near - nearNext) + std::fabs(far - farNext);
    }

    const BayerPattern& pattern_;
    Planes& p_;
    float* line_;
};

} // namespace

bool isBayerPattern(const BayerPattern& p) {
    for (int c : p)
        if (c < 0 || c > 2) return false;
    return p[0] == p[3] ? (p[0] == 1 && p[1] != 1 && p[2] != 1 && p[1] != p[2])
                        : (p[1] == 1 && p[2] == 1 && p[0] != 1 && p[3] != 1 && p[0] != p[3]);
}

bool demosaicBayer(int width, int height, const BayerPattern& pattern, const MosaicReader& read, float* rgb) {
    return demosaicBayer(width, height, pattern, read, Extent{0, 0, width, height}, rgb);
}

bool demosaicBayer(int width, int height, const BayerPattern& pattern, const MosaicReader& read, const Extent& part,
                   float* rgb) {
    if (width <= 0 || height <= 0 || !isBayerPattern(pattern) || !rgb) return false;
    if (part.isEmpty() || part.x < 0 || part.y < 0 || part.x > width - part.width || part.y > height - part.height)
        return false;
    // The fixed tiles of the whole mosaic that the part touches, each worked out as for the whole.
    const int firstX = part.x / tileWidth, firstY = part.y / tileHeight;
    const int tilesX = (part.x + part.width - 1) / tileWidth - firstX + 1;
    const int tilesY = (part.y + part.height - 1) / tileHeight - firstY + 1;
    try {
        parallelBands(tilesX * tilesY, 1, [&](int t0, int t1) {
            for (int t = t0; t < t1; ++t) {
                const int tx = (firstX + t % tilesX) * tileWidth, ty = (firstY + t / tilesX) * tileHeight;
                const int innerW = std::min(tileWidth, width - tx), innerH = std::min(tileHeight, height - ty);
                Planes p;
                p.w = innerW + 2 * apron;
                p.h = innerH + 2 * apron;
                const std::size_t n = std::size_t(p.w) * p.h;
                float* store = scratchFloats(n * planeCount + p.w, 0);
                float* planes[planeCount];
                for (int k = 0; k < planeCount; ++k) planes[k] = store + n * k;
                p.cfa = planes[0];
                p.a = planes[1];
                p.b = planes[2];
                p.c = planes[3];
                p.axis = planes[4];
                p.colour[0] = planes[5];
                p.colour[1] = planes[6];
                p.colour[2] = planes[7];
                float* line = store + n * planeCount;

                // The padded tile, mirrored where it reaches past the mosaic.
                const int x0 = tx - apron, y0 = ty - apron;
                const bool inside = x0 >= 0 && x0 + p.w <= width;
                int lo = 0, hi = 0;
                if (!inside) {
                    lo = width;
                    for (int j = 0; j < p.w; ++j) {
                        const int x = mirrored(x0 + j, width);
                        lo = std::min(lo, x);
                        hi = std::max(hi, x + 1);
                    }
                }
                for (int i = 0; i < p.h; ++i) {
                    const int y = mirrored(y0 + i, height);
                    float* row = p.cfa + std::size_t(i) * p.w;
                    if (inside) {
                        read(y, x0, x0 + p.w, row);
                        continue;
                    }
                    read(y, lo, hi, line);
                    for (int j = 0; j < p.w; ++j) row[j] = line[mirrored(x0 + j, width) - lo];
                }

                TileDemosaic(pattern, p, line).run();

                // The tile's pixels inside the part.
                const int i0 = std::max(0, part.y - ty), i1 = std::min(innerH, part.y + part.height - ty);
                const int j0 = std::max(0, part.x - tx), j1 = std::min(innerW, part.x + part.width - tx);
                for (int i = i0; i < i1; ++i) {
                    const std::size_t from = std::size_t(i + apron) * p.w + apron;
                    float* out = rgb + (std::size_t(ty + i - part.y) * part.width + (tx - part.x)) * 3;
                    for (int j = j0; j < j1; ++j) {
                        out[j * 3] = p.colour[0][from + j];
                        out[j * 3 + 1] = p.colour[1][from + j];
                        out[j * 3 + 2] = p.colour[2][from + j];
                    }
                }
            }
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace lumivale::imaging
