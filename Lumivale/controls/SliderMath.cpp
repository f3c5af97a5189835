/*
 * Turns a slider's numbers into text and back, and pointer positions into values, without keeping
 * any state. committed chains parse and clamp, so typed text is either refused or lands within the
 * range. readout and typedText round alike and differ in sign and unit. grabOffset supplies the
 * correction that dragValue adds to the pointer before dividing by travel.
 */
#include "controls/SliderMath.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivale {

double SliderMath::clamp(double value, double lo, double hi) {
    if (!(hi > lo)) return lo;
    if (std::isnan(value)) return lo;
    return std::min(hi, std::max(lo, value));
}

QString SliderMath::readout(double value, double lo, double hi, int decimals, const QString& unit) {
    Q_UNUSED(hi);
    const double shown = decimals == 0 ? std::round(value) : value;
    const QString number = QString::number(std::abs(shown), 'f', std::max(0, decimals));
    QString sign;
    // The sign follows the rounded digits, not the value: 0.004 in -1...1 with two decimals prints
    // as 0.00 and so gets no plus.
    if (QLocale::c().toDouble(number) != 0) {
        if (shown < 0)
            sign = QString(QChar(0x2212));
        else if (lo < 0)
            sign = QStringLiteral("+");
    }
    return sign + number + unit;
}

QString SliderMath::typedText(double value, int decimals) {
    const double shown = decimals == 0 ? std::round(value) : value;
    QString text = QString::number(shown, 'f', std::max(0, decimals));
    // -0.00 reads as 0.00.
    if (QLocale::c().toDouble(text) == 0 && text.startsWith(u'-')) text.remove(0, 1);
    return text;
}

std::optional<double> SliderMath::parse(const QString& typed) {
    QString text = typed;
    text.replace(QChar(0x2212), u'-');
    // Dropped everywhere, so 1e+3 becomes 1e3 and the pattern below needs no plus in the exponent.
    text.remove(u'+');
    text.replace(u',', u'.');
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    text = text.mid(start, end - start);

    // Group 1 is the number's sign, group 3 the exponent's. "5." and ".5" match; "1.234,5" has
    // become "1.234.5" by now and does not.
    static const QRegularExpression number(QStringLiteral("\\A(-?)(\\d+\\.?\\d*|\\.\\d+)(?:[eE](-?)\\d+)?\\z"));
    static const QRegularExpression infinity(QStringLiteral("\\A(-?)inf(?:inity)?\\z"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (const auto m = infinity.match(text); m.hasMatch())
        return m.captured(1).isEmpty() ? std::numeric_limits<double>::infinity()
                                       : -std::numeric_limits<double>::infinity();
    const auto m = number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (ok && std::isfinite(value)) return value;
    // Out of a double's reach: too large is an infinity of its sign, too small is zero.
    if (!m.captured(3).isEmpty()) return m.captured(1).isEmpty() ? 0.0 : -0.0;
    return m.captured(1).isEmpty() ? std::numeric_limits<double>::infinity()
                                   : -std::numeric_limits<double>::infinity();
}

std::optional<double> SliderMath::committed(const QString& typed, double lo, double hi) {
    const auto value = parse(typed);
    if (!value || std::isnan(*value)) return std::nullopt;
    return clamp(*value, lo, hi);
}

double SliderMath::nudgeStep(int decimals, double lo, double hi) {
    if (decimals > 0) return 5.0 * std::pow(10.0, -decimals);
    // A range of 0...500 gives 2.5, rounded to 3, so the step stays whole.
    return std::round(std::max(1.0, (hi - lo) / 200.0));
}

// The minimum of 1 keeps dragValue from dividing by zero when the slider is no wider than its
// knob.
double SliderMath::travel(double width, double knobWidth) { return std::max(1.0, width - knobWidth); }

double SliderMath::fraction(double x, double lo, double hi) {
    if (!(hi - lo > 0)) return 0;
    return (clamp(x, lo, hi) - lo) / (hi - lo);
}

double SliderMath::grabOffset(double startX, double knobCentre, double knobWidth) {
    return std::abs(startX - knobCentre) <= knobWidth / 2 ? knobCentre - startX : 0.0;
}

// With width 200 and knob 16 the travel is 184. A press at 103 on a knob centred at 100 has offset
// -3, so (103 - 3 - 8) / 184 = 0.5: the knob does not jump, and 0...100 gives 50.
double SliderMath::dragValue(double pointerX, double grabOffset, double width, double knobWidth, double lo,
                             double hi) {
    const double t = std::clamp((pointerX + grabOffset - knobWidth / 2) / travel(width, knobWidth), 0.0, 1.0);
    if (!(hi > lo)) return lo;
    return lo + (hi - lo) * t;
}

double SliderMath::accessibilityStep(double lo, double hi) { return (hi - lo) / 100.0; }

} // namespace lumivale
