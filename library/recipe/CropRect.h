#pragma once

namespace lumivale {

// A crop rectangle normalised to the straightened frame, y from the top edge.
struct CropRect {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    // The whole frame (0, 0, 1, 1).
    static const CropRect& full();

    // Width and height held to 0.02..1, then the origin moved inside the frame: x at least 0 and at most
    // 1 - width, y likewise.
    CropRect clamped() const;

    bool operator==(const CropRect&) const = default;
};

} // namespace lumivale
