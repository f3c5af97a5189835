#pragma once

namespace lumivale {

// Clarity, texture, dehaze, the post-crop vignette and grain.
struct Effects {
    double clarity = 0;  // -100..100
    double vignette = 0; // -100..100, post-crop vignette amount
    double texture = 0;  // -100..100
    double grain = 0;    // 0..100
    double dehaze = 0;   // 0..100
    double vignetteMidpoint = 50;
    double vignetteFeather = 50;
    double vignetteRoundness = 0;
    double vignetteHighlights = 0;
    double grainSize = 25;
    double grainRoughness = 50;

    // The vignette shape counts only while the vignette is not 0, the grain shape only while grain is not 0.
    bool operator==(const Effects& other) const;
};

} // namespace lumivale
