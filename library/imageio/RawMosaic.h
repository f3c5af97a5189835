#pragma once

#include "imageio/RawColor.h"
#include "imaging/Demosaic.h"
#include "imaging/LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class LibRaw;

namespace lumivale {

// The sensor data of an unpacked Bayer RAW file as our own demosaic reads it: LibRaw's visible area,
// black levels taken off per pattern phase, scaled so that the sensor's white is 1, clipped to 0..1 as
// LibRaw clips, then multiplied by per-channel gains. Read from the unpacked data as LibRaw keeps it
// (not the state a development by LibRaw leaves behind), so it is the same before and after one.
struct RawMosaic {
    int width = 0, height = 0;
    imaging::BayerPattern pattern{};
    const std::uint16_t* data = nullptr; // first visible sample
    std::size_t pitch = 0;               // samples from one row to the next
    float black[4] = {};                 // per phase: (row & 1) * 2 + (column & 1)
    float scale[4] = {};                 // 1 / (white - common black), per phase
    float gain[4] = {};

    // The mosaic of a file that is a plain three-colour Bayer sensor with black levels that repeat
    // within 2 x 2; none for everything LibRaw must develop itself (X-Trans and other layouts, Fuji's
    // rotated sensors, Phase One's black data, stretched pixels, files without single-sample data).
    static std::optional<RawMosaic> of(const LibRaw& raw, const RawColor::Vec3& gains);

    // Samples x0 <= x < x1 of row y, in the visible area.
    void readRow(int y, int x0, int x1, float* out) const;

    // The whole mosaic demosaiced: width x height interleaved RGB floats. Throws std::bad_alloc when the
    // memory is not there.
    imaging::LargeBuffer<float> demosaic() const;
    // Only `part` of it (inside the mosaic): part.width x part.height pixels, the same values.
    imaging::LargeBuffer<float> demosaic(const Extent& part) const;

    // Half size without demosaicing: each 2 x 2 tile of the pattern (from the first visible sample on)
    // becomes one pixel of its red, the mean of its greens and its blue, as interleaved RGB floats;
    // halfWidth() x halfHeight() of them, a tile cut by an odd edge completed with its mirror image.
    // Throws std::bad_alloc when the memory is not there.
    imaging::LargeBuffer<float> halfSize() const;
    int halfWidth() const { return (width + 1) / 2; }
    int halfHeight() const { return (height + 1) / 2; }
};

} // namespace lumivale
