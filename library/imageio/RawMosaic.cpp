/*
 * Turns the unpacked sensor samples of a LibRaw file into interleaved RGB floats, at full size
 * through the Bayer demosaic or at half size by merging 2 x 2 tiles. of() checks the layout and
 * works out a black level, scale and gain for each of the four tile positions. Both output routes
 * then take their samples through readRow(), which applies those values. The mosaic borrows
 * LibRaw's sample buffer, so the LibRaw object must stay alive with its data unpacked while a
 * RawMosaic is in use.
 */
#include "imageio/RawMosaic.h"

#include "imaging/Parallel.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <new>

namespace lumivale {

std::optional<RawMosaic> RawMosaic::of(const LibRaw& raw, const RawColor::Vec3& gains) {
    const auto& rawdata = raw.imgdata.rawdata;
    const auto& sizes = rawdata.sizes;
    const auto& colour = rawdata.color;
    const unsigned filters = rawdata.iparams.filters;
    if (!rawdata.raw_image || rawdata.iparams.colors != 3 || filters < 1000 || rawdata.ioparams.fuji_width ||
        rawdata.ioparams.zero_is_bad || rawdata.ph1_cblack || rawdata.ph1_rblack || sizes.pixel_aspect != 1.0)
        return std::nullopt;
    if (sizes.width < 2 || sizes.height < 2 || sizes.top_margin + sizes.height > sizes.raw_height ||
        sizes.left_margin + sizes.width > sizes.raw_width || sizes.raw_pitch < sizes.raw_width * 2u)
        return std::nullopt;

    // LibRaw's colour of a visible sample: 0 red, 1 and 3 green, 2 blue; the pattern must repeat in 2 x 2.
    const auto colourIndex = [&](int row, int col) { return int(filters >> ((((row << 1) & 14) | (col & 1)) << 1) & 3); };
    // filters packs two bits a sample for 8 rows of 2 columns. With 0x94 as its low byte, row 0
    // reads 0, 1 and row 1 reads 1, 2: red, green over green, blue. Comparing rows 2 to 7 with the
    // row two above covers the whole word.
    for (int row = 2; row < 8; ++row)
        for (int col = 0; col < 2; ++col)
            if (colourIndex(row, col) != colourIndex(row - 2, col)) return std::nullopt;

    RawMosaic m;
    m.width = sizes.width;
    m.height = sizes.height;
    m.pitch = sizes.raw_pitch / 2;
    m.data = rawdata.raw_image + std::size_t(sizes.top_margin) * m.pitch + sizes.left_margin;

    // Black: the common level, the per-colour levels, and a pattern of up to 2 x 2 over the phases.
    const unsigned patternRows = colour.cblack[4], patternCols = colour.cblack[5];
    const bool patterned = patternRows && patternCols;
    if (patterned && (patternRows > 2 || patternCols > 2)) return std::nullopt;
    for (int phase = 0; phase < 4; ++phase) {
        const int row = phase / 2, col = phase % 2;
        const int index = colourIndex(row, col);
        // The second green becomes plain green here, while index keeps its 3, so the next line
        // adds that green's own black level.
        m.pattern[phase] = index == 3 ? 1 : index;
        double black = double(colour.black) + colour.cblack[index];
        if (patterned) black += colour.cblack[6 + (row % patternRows) * patternCols + col % patternCols];
        m.black[phase] = float(black);
    }
    if (!imaging::isBayerPattern(m.pattern)) return std::nullopt;
    // White is measured from the lowest black, so the four scales are equal. With blacks 512, 512,
    // 512, 514 and maximum 4608, white is 4096 and a saturated sample in the last phase gives 4094
    // / 4096.
    const float common = *std::min_element(m.black, m.black + 4);
    const double white = double(colour.maximum) - common;
    if (!(white > 0)) return std::nullopt;
    for (int phase = 0; phase < 4; ++phase) {
        m.scale[phase] = float(1.0 / white);
        m.gain[phase] = float(gains[m.pattern[phase]]);
    }
    return m;
}

// Clips before the gain, so a result may exceed 1: with black 512, scale 1 / 4096 and gain 2, a
// sample of 3584 gives 0.75, then 1.5. out[0] is column x0, while the phase follows the absolute
// column.
void RawMosaic::readRow(int y, int x0, int x1, float* out) const {
    const std::uint16_t* in = data + std::size_t(y) * pitch;
    const int even = (y & 1) * 2, odd = even + 1;
    // Selects rather than an indexed phase, so the loop vectorises.
    for (int x = x0; x < x1; ++x) {
        const bool isOdd = x & 1;
        const float v = (float(in[x]) - (isOdd ? black[odd] : black[even])) * (isOdd ? scale[odd] : scale[even]);
        out[x - x0] = std::clamp(v, 0.0f, 1.0f) * (isOdd ? gain[odd] : gain[even]);
    }
}

imaging::LargeBuffer<float> RawMosaic::demosaic() const {
    auto rgb = imaging::allocateLargeBuffer<float>(std::size_t(width) * height * 3);
    const imaging::MosaicReader read = [this](int y, int x0, int x1, float* out) { readRow(y, x0, x1, out); };
    if (!imaging::demosaicBayer(width, height, pattern, read, rgb.get())) throw std::bad_alloc();
    return rgb;
}

imaging::LargeBuffer<float> RawMosaic::demosaic(const Extent& part) const {
    auto rgb = imaging::allocateLargeBuffer<float>(std::size_t(std::max(part.width, 0)) * std::max(part.height, 0) * 3);
    const imaging::MosaicReader read = [this](int y, int x0, int x1, float* out) { readRow(y, x0, x1, out); };
    if (!imaging::demosaicBayer(width, height, pattern, read, part, rgb.get())) throw std::bad_alloc();
    return rgb;
}

imaging::LargeBuffer<float> RawMosaic::halfSize() const {
    const int w = halfWidth(), h = halfHeight();
    auto rgb = imaging::allocateLargeBuffer<float>(std::size_t(w) * h * 3);
    // Where the pattern's colours sit in its tile.
    int red = 0, blue = 0, greens[2] = {0, 0}, found = 0;
    for (int phase = 0; phase < 4; ++phase) {
        if (pattern[phase] == 0) red = phase;
        else if (pattern[phase] == 2) blue = phase;
        else greens[found++ & 1] = phase;
    }
    imaging::parallelRows(h, [&](int y0, int y1) {
        float* rows = imaging::scratchFloats(std::size_t(2) * w * 2, 0);
        for (int y = y0; y < y1; ++y) {
            // Two mosaic rows, each two samples a pixel (the second column mirrored where it is missing).
            for (int r = 0; r < 2; ++r) {
                // A missing last row takes the one two above, which has the same colours: with
                // height 5, row 5 is read from row 3.
                const int sourceRow = 2 * y + r < height ? 2 * y + r : 2 * y + r - 2;
                float* out = rows + std::size_t(r) * w * 2;
                readRow(sourceRow, 0, std::min(width, 2 * w), out);
                // The column two to the left has the same colours too. of() admits no width below
                // 2, so an odd width is at least 3 and that column exists.
                if (2 * w > width) out[2 * w - 1] = out[2 * w - 3];
            }
            float* o = rgb.get() + std::size_t(y) * w * 3;
            const auto at = [&](int phase, int x) { return rows[std::size_t(phase / 2) * w * 2 + 2 * x + (phase & 1)]; };
            for (int x = 0; x < w; ++x) {
                o[x * 3] = at(red, x);
                o[x * 3 + 1] = 0.5f * (at(greens[0], x) + at(greens[1], x));
                o[x * 3 + 2] = at(blue, x);
            }
        }
    });
    return rgb;
}

} // namespace lumivale
