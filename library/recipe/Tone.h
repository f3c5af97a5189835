#pragma once

namespace lumivale {

// Exposure and the basic tone sliders.
struct Tone {
    double exposure = 0; // EV, edited -5..5 in steps of 0.01
    double contrast = 0; // the rest edited -100..100
    double highlights = 0;
    double shadows = 0;
    double whites = 0;
    double blacks = 0;

    bool operator==(const Tone&) const = default;
};

} // namespace lumivale
