#pragma once

// The preview a 24 MP photo (6000 x 4000) gets on screen: 2048 x 1365, at render scale 2048 / 6000.

#include "fixtures/NoisyScene.h"
#include "imaging/ColorFilters.h"
#include "render/RenderInputs.h"

#include <cstdint>
#include <optional>

namespace lumivale::bench {

inline constexpr int previewWidth = 2048, previewHeight = 1365;
inline constexpr double previewScale = 2048.0 / 6000.0;

// The test scene at preview size with Gaussian noise of standard deviation `sigma`; the same pixels for
// the same seed.
inline Image noisyPreview(double sigma, std::uint32_t seed) {
    return fixtures::withGaussianNoise(fixtures::noiseFreeScene(previewWidth, previewHeight), sigma, seed);
}

// The preview with the light noise of an everyday photo, made once.
inline const Image& previewImage() {
    static const Image image = noisyPreview(0.01, 7);
    return image;
}

// Stands in for the source's alternate exposures: a gain on the cached linear decode.
inline Renderer::ExposureDecoder gainDecoder(const Image& decoded) {
    return [&decoded](double ev) -> std::optional<Image> { return imaging::exposureAdjust(decoded, ev); };
}

} // namespace lumivale::bench
