#pragma once

#include "imaging/Image.h"
#include "imaging/RectF.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale {

// Tone measurements of a small rendering: luminance percentiles (multiples of 1/255, from a 256-bin
// histogram of 8-bit sRGB luminance), clipping, colourfulness and the brightness of the faces in it.
struct ToneStats {
    double p005 = 0;
    double p05 = 0;
    double p10 = 0;
    double median = 0;
    double p90 = 0;
    double p95 = 0;
    double p995 = 0;
    double clippedHigh = 0; // fraction of pixels whose luminance byte is 253..255
    double clippedLow = 0;  // fraction whose luminance byte is 0 or 1
    double saturation = 0;  // mean (max - min) / max of the pixels neither near black nor near white
    std::optional<double> face; // median luminance inside the face rectangles, when they hold enough pixels

    bool operator==(const ToneStats&) const = default;

    // Measures the image (working space) on a copy scaled to at most 256 pixels on its long side and read
    // as 8-bit sRGB. Face rectangles are fractions of the image, origin top left. None for an empty image.
    // Any thread.
    static std::optional<ToneStats> measure(const Image& image, const std::vector<RectF>& faces);

    // The first bin k whose running count reaches fraction x count, as k / 255; 1 when none does.
    static double percentile(const std::array<std::uint64_t, 256>& histogram, double count, double fraction);
};

} // namespace lumivale
