#pragma once

#include "recipe/CropRect.h"

#include <QString>
#include <cstdint>

namespace lumivale {

// Crop, straighten, rotation, flips, perspective, stretch, scale and offsets.
struct Geometry {
    CropRect crop;                               // normalised to the straightened frame
    double straighten = 0;                       // degrees, edited -45..45
    std::int64_t quarterTurns = 0;               // only its value modulo 4 matters
    QString aspect = QStringLiteral("original"); // "original", "free" or a width:height key
    double vertical = 0;                         // perspective, -100..100
    double horizontal = 0;
    double stretch = 0;
    double scale = 100; // percent, edited 50..150
    double offsetX = 0;
    double offsetY = 0;
    bool flipH = false;
    bool flipV = false;

    // True when the geometry changes nothing: full crop, no straighten, whole turns only, no perspective,
    // flips, stretch, offsets, and scale 100. The aspect key is not looked at.
    bool isIdentity() const;
    // True when the photo is turned a quarter or three quarters (width and height swap).
    bool swapsAxes() const;
    // True when stretch, scale or the offsets move the photo.
    bool hasTransform() const;
    // The geometry one quarter turn further: the crop back to the whole frame, the perspective and offsets
    // turned with the picture (mirrored when one flip is on), the stretch negated, turns kept within 0..3.
    Geometry rotated(bool clockwise) const;

    bool operator==(const Geometry& other) const;
};

} // namespace lumivale
