#pragma once

#include <QString>
#include <vector>

namespace lumivale {

// One point-colour correction.
struct PointColor {
    QString id;                 // a new UUID when made
    std::vector<double> sample; // picked sRGB-encoded red, green, blue, 0..1
    double hue = 0;             // -100..100
    double saturation = 0;      // -100..100
    double luminance = 0;       // -100..100
    double range = 50;          // 0..100

    PointColor();
    // A correction of the picked colour with a new id and no shift yet.
    explicit PointColor(std::vector<double> sample);

    // True when there is a colour to select (three values) and some shift to apply.
    bool isActive() const;

    bool operator==(const PointColor& other) const;
};

} // namespace lumivale
