/*
 * Converts between hue and amount and points on the wheel, measuring from the centre at size / 2.
 * Because y grows downwards, angles run clockwise on screen.
 */
#include "controls/ColorWheelMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumivale {

QPointF ColorWheelMath::knobOffset(double size, double hue, double amount) {
    // The knob's travel is 5 short of the radius amountAt uses: at size 100, a press 25 from the
    // centre gives amount 50, but the knob sits at 22.5.
    const double r = (size / 2 - 5) * amount / 100;
    const double t = hue * std::numbers::pi / 180;
    return {r * std::cos(t), r * std::sin(t)};
}

double ColorWheelMath::amountAt(const QPointF& p, double size) {
    if (!(size > 0)) return 0;
    const double d = std::hypot(p.x() - size / 2, p.y() - size / 2);
    return std::round(std::min(1.0, d / (size / 2)) * 100);
}

std::optional<double> ColorWheelMath::hueAt(const QPointF& p, double size) {
    const double dx = p.x() - size / 2, dy = p.y() - size / 2;
    if (dx == 0 && dy == 0) return std::nullopt;
    double a = std::atan2(dy, dx) * 180 / std::numbers::pi;
    if (a < 0) a += 360;
    return std::round(a);
}

bool ColorWheelMath::inside(const QPointF& p, double size) {
    return std::hypot(p.x() - size / 2, p.y() - size / 2) <= size / 2;
}

QString ColorWheelMath::readout(double hue, double amount) {
    if (!(amount > 0)) return QStringLiteral("Off");
    // The clamp keeps the value within qint64's range before the cast.
    const auto whole = [](double v) { return QString::number(qint64(std::trunc(std::clamp(v, -1e15, 1e15)))); };
    return whole(hue) + QStringLiteral("° · ") + whole(amount);
}

} // namespace lumivale
