// The DNG lens opcode parser, and the corrections it accepts applied to a small picture.
#include "common/FuzzInput.h"

#include "imageio/LensOpcodes.h"

#include <cmath>

using namespace lumivale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto corrections = LensOpcodes::parse(fuzz::bytesOf(data, size));
    if (!corrections) return 0;
    Image image(24, 16);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 4; ++c) image.mutablePixel(x, y)[c] = float(x + y + c) / 48.0f;
    const Image corrected = LensOpcodes::apply(image, *corrections);
    fuzz::require(corrected.width() == image.width() && corrected.height() == image.height(), "same size");
    return 0;
}
