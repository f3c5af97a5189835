#pragma once

namespace lumivale {

// Sharpening, noise reduction, lens corrections and defringe.
struct Detail {
    double sharpen = 0;         // 0..100
    double sharpenRadius = 1;   // 0.5..3, step 0.1
    double sharpenMasking = 0;  // 0..100
    double sharpenDetail = 25;  // 0..100
    double denoise = 0;         // the renderer's own noise reduction, 0..100
    double aiDenoise = 0;       // AI noise reduction strength, 0 = off
    bool denoiseClumps = false; // "Coarse grain"
    double denoiseDetail = 50;
    double denoiseColor = 50;
    double noiseDetail = 50;   // RAW decoder detail (50 = the decoder's default)
    double noiseContrast = 50; // RAW decoder contrast (50 = the decoder's default)
    double defringePurple = 0;
    double defringeGreen = 0;
    double noise = 0;           // RAW decoder luminance noise reduction
    double colorNoise = 0;      // RAW decoder colour noise reduction
    bool lensCorrection = true; // profile lens correction
    double distortion = 0;      // -100..100
    double fringe = 0;          // -100..100
    double lensVignette = 0;    // -100..100
    double lensVignetteMidpoint = 50;

    // Field by field, except that the midpoint counts only while the lens vignetting is not 0.
    bool operator==(const Detail& other) const;
};

} // namespace lumivale
