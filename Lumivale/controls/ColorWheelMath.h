#pragma once

#include <QPointF>
#include <QString>
#include <optional>

namespace lumivale {

// The numbers of a colour wheel of a given diameter, in its own points (origin top-left, y down): hue 0 is
// to the right, 90 below. Pure functions, so they are tested without widgets.
struct ColorWheelMath {
    // The knob's offset from the centre: 5 points inside the rim at amount 100.
    static QPointF knobOffset(double size, double hue, double amount);
    // The amount at p: the distance from the centre as a percentage of the radius, whole, at most 100.
    static double amountAt(const QPointF& p, double size);
    // The hue at p in whole degrees 0...360 (angles from 359.5 give 360); none at the exact centre.
    static std::optional<double> hueAt(const QPointF& p, double size);
    // Whether p lies in the wheel's circle.
    static bool inside(const QPointF& p, double size);
    // "220° · 35" while the amount is above 0 (both truncated), else "Off".
    static QString readout(double hue, double amount);
};

} // namespace lumivale
