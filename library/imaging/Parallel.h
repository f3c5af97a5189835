#pragma once

#include "imaging/Image.h"

#include <algorithm>
#include <vector>

// Qt's `emit` keyword macro collides with a TBB function of that name; keep it out of TBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#pragma pop_macro("emit")

namespace lumivale::imaging {

// Rows per band of the row-parallel passes. Fixed, so how work is split never depends on the number of
// threads, and every band computes the same bytes whichever thread runs it.
inline constexpr int bandRows = 16;

// Calls fn(begin, end) for consecutive ranges of [0, count) of `bandSize` items (the last may be shorter),
// in parallel on the TBB scheduler. Each call must write only its own range. Safe from any thread.
template <class F>
void parallelBands(int count, int bandSize, const F& fn) {
    if (count <= 0) return;
    bandSize = std::max(1, bandSize);
    const int bands = (count - 1) / bandSize + 1;
    if (bands == 1) {
        fn(0, count);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<int>(0, bands, 1),
        [&](const tbb::blocked_range<int>& range) {
            for (int band = range.begin(); band != range.end(); ++band)
                fn(band * bandSize, std::min(count, (band + 1) * bandSize));
        },
        tbb::simple_partitioner());
}

// A per-thread scratch buffer of at least `floats` floats for band bodies, reused from call to call on
// the same thread: a fresh allocation of this size costs page faults on every band. Each use site takes its
// own slot (0 .. 3) so that two buffers of one body never alias. The contents are unspecified. A body that
// holds a scratch buffer must not start nested parallel work (which could run another body on this thread).
inline float* scratchFloats(std::size_t floats, int slot) {
    thread_local std::vector<float> buffers[4];
    std::vector<float>& buffer = buffers[slot & 3];
    if (buffer.size() < floats) buffer.resize(floats);
    return buffer.data();
}

// Calls fn(y0, y1) for bands of `bandRows` rows of an image `height` rows high, in parallel.
template <class F>
void parallelRows(int height, const F& fn) {
    parallelBands(height, bandRows, fn);
}

// A row pass: fn(src, dst, y) for every row y of `in` into a new image of the same extent and channel
// count, in parallel over row bands. For fused stages that work a row at a time (tables over a whole row,
// loops the compiler can vectorise). An empty input gives an empty image.
template <class F>
Image mapRows(const Image& in, const F& fn) {
    if (in.isEmpty()) return {};
    Image out = Image::uninitialized(in.extent(), in.channels());
    if (out.isEmpty()) return {};
    parallelRows(in.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) fn(in.row(y), out.mutableRow(y), y);
    });
    return out;
}

// The per-pixel pass that fused stages build on: out = fn applied to each pixel of `in`, in parallel over
// row bands, same extent. fn(float px[4]) changes an RGBA pixel in place. A one-channel image is read
// as grey (v, v, v, 1) and keeps the red result. An empty input gives an empty image.
template <class F>
Image mapPixels(const Image& in, const F& fn) {
    if (in.isEmpty()) return {};
    Image out = Image::uninitialized(in.extent(), in.channels());
    if (out.isEmpty()) return {};
    const int width = in.width();
    const int channels = in.channels();
    float* dst = out.mutableData();
    const float* src = in.data();
    const std::size_t stride = in.floatsPerRow();
    parallelRows(in.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = src + stride * y;
            float* d = dst + stride * y;
            if (channels == 4) {
                for (int x = 0; x < width; ++x) {
                    float px[4] = {s[4 * x], s[4 * x + 1], s[4 * x + 2], s[4 * x + 3]};
                    fn(px);
                    d[4 * x] = px[0];
                    d[4 * x + 1] = px[1];
                    d[4 * x + 2] = px[2];
                    d[4 * x + 3] = px[3];
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    float px[4] = {s[x], s[x], s[x], 1.0f};
                    fn(px);
                    d[x] = px[0];
                }
            }
        }
    });
    return out;
}

} // namespace lumivale::imaging
