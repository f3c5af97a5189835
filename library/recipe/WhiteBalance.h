#pragma once

namespace lumivale {

// White balance relative to the photo's as-shot white balance, in slider units (0 = as shot).
struct WhiteBalance {
    double temperature = 0; // edited -100..100
    double tint = 0;        // edited -100..100

    // The decoder's neutral temperature in Kelvin: asShot x 2^(temperature / 100 x 1.2), held to 2000..25000.
    double kelvin(double asShotKelvin) const;
    // The decoder's neutral tint: asShot + 1.5 x tint, held to -150..150.
    double tintValue(double asShotTint) const;

    bool operator==(const WhiteBalance&) const = default;
};

} // namespace lumivale
