#pragma once

namespace lumivale {

// One healing or clone spot, positions and radius normalised to the photo.
struct Spot {
    double x = 0.5;
    double y = 0.5;
    double radius = 0.01;
    double sourceX = 0.5;
    double sourceY = 0.5;
    bool clone = false;   // off = heal
    double feather = 30;  // 0..100
    double opacity = 100; // 0..100

    // 1 for no feather, else (100 - min(feather, 100)) / 100.
    double hardness() const;

    bool operator==(const Spot&) const = default;
};

} // namespace lumivale
