/*
 * Works with crop shapes named by text keys such as "3:2" or "original": it reads and formats the
 * keys, builds the shape menu and its remembered custom entries, and turns or refits crop
 * rectangles. A key that parse rejects and that is not "original" is treated as a free shape.
 * Crops are fractions of the frame while ratios are in pixels, so the geometry functions convert
 * between the two with the frame aspect, its width over its height. Nothing is remembered between
 * calls; callers pass in the stored keys.
 */
#include "recipe/CropShape.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumivale::CropShape {

namespace {

const QString originalKey = QStringLiteral("original");
const QString freeKey = QStringLiteral("free");

QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// A complete decimal number in the C locale (an exponent allowed, hexadecimal and words not).
std::optional<double> decimalNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // Refused before the Latin-1 conversion, so that the bytes parsed below are exactly the
    // characters typed.
    for (QChar c : text)
        if (c.unicode() > 127) return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    const char* begin = ascii.constData();
    const char* end = begin + ascii.size();
    if (*begin == '+') ++begin; // from_chars takes '-' but not '+'
    if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.' || *begin == '-'))
        return std::nullopt; // rules out "inf", "nan" and a doubled sign
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // A partial match such as "3x" stops before the end and is refused; a number out of range sets
    // ec.
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

bool isSquare(const Ratio& r) {
    return r.width == r.height;
}

// The pixel ratio a key stands for when turning or refitting; none for free and unparsable keys.
std::optional<double> shapeRatio(const QString& key, std::optional<double> originalRatio,
                                 double frameAspect) {
    if (key == originalKey) return originalRatio.value_or(frameAspect);
    // The free key needs no case of its own: it has no colon, so parse rejects it.
    if (const auto r = parse(key)) return r->width / r->height;
    return std::nullopt;
}

// The centre stays unless a frame edge pushes the rectangle back inside.
CropRect centredOn(const CropRect& old, double width, double height) {
    // An old x of 0.8 and width of 0.2 put the centre at 0.9; a new width of 0.4 would start at
    // 0.7 and is pushed back to 0.6. The new sizes must be at most 1, or the second check would
    // move the origin below 0.
    double x = old.x + old.width / 2 - width / 2;
    double y = old.y + old.height / 2 - height / 2;
    if (x < 0) x = 0;
    if (x > 1 - width) x = 1 - width;
    if (y < 0) y = 0;
    if (y > 1 - height) y = 1 - height;
    return {x, y, width, height};
}

} // namespace

const QStringList& presets() {
    static const QStringList keys{QStringLiteral("1:1"),  QStringLiteral("5:4"), QStringLiteral("4:3"),
                                  QStringLiteral("7:5"),  QStringLiteral("3:2"), QStringLiteral("16:10"),
                                  QStringLiteral("16:9"), QStringLiteral("2:1")};
    return keys;
}

std::optional<Ratio> parse(const QString& key) {
    // Empty parts are kept so that "3:" gives two pieces and fails on the empty one, while "1:2:3"
    // gives three and fails on the count.
    const QStringList pieces = key.split(u':', Qt::KeepEmptyParts);
    if (pieces.size() != 2) return std::nullopt;
    const auto width = decimalNumber(trimmedSpacesAndTabs(pieces[0]));
    const auto height = decimalNumber(trimmedSpacesAndTabs(pieces[1]));
    if (!width || !height || !std::isfinite(*width) || !std::isfinite(*height) || *width <= 0 || *height <= 0)
        return std::nullopt;
    return Ratio{*width, *height};
}

std::optional<double> ratio(const QString& key, std::optional<double> originalRatio, double frameAspect) {
    std::optional<double> r;
    if (key == originalKey)
        r = originalRatio.value_or(frameAspect);
    else if (const auto parsed = parse(key))
        r = parsed->width / parsed->height;
    // This also refuses an original ratio or frame aspect that is zero, negative or NaN.
    if (r && *r > 0) return r;
    return std::nullopt;
}

QString label(const QString& key) {
    if (key == originalKey) return QStringLiteral("Original");
    if (!parse(key)) return QStringLiteral("Free");
    QString text = key;
    return text.replace(QStringLiteral(":"), QStringLiteral(" : "));
}

QString numberText(double value) {
    if (value == std::round(value)) return QString::number(value, 'f', 0);
    // 2.5 goes from "2.500" to "2.5"; 1.0004 prints as "1.000" and loses its zeros and then its
    // point, leaving "1".
    QString text = QString::asprintf("%.3f", value);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

std::optional<QString> customRatio(const QString& widthText, const QString& heightText) {
    const auto read = [](const QString& text) -> std::optional<double> {
        QString cleaned = trimmedSpacesAndTabs(text);
        cleaned.replace(u',', u'.'); // a decimal comma is fine
        const auto value = decimalNumber(cleaned);
        if (!value || !std::isfinite(*value) || *value <= 0 || *value > 100000) return std::nullopt;
        return value;
    };
    const auto width = read(widthText);
    const auto height = read(heightText);
    if (!width || !height) return std::nullopt;
    const QString key = numberText(*width) + u':' + numberText(*height);
    // Rounding to three decimals can turn a small side such as 0.0004 into "0", so the finished
    // key is parsed again and the stretch is measured on the numbers it really holds.
    const auto parsed = parse(key);
    if (!parsed) return std::nullopt;
    if (parsed->width / parsed->height > maxStretch || parsed->height / parsed->width > maxStretch)
        return std::nullopt;
    return key;
}

QString flipped(const QString& key, double originalRatio) {
    // The originalRatio argument plays no part for width:height keys, which is why oriented and
    // rememberCustom can pass 1. Both sides are rounded again by numberText.
    if (const auto r = parse(key)) return numberText(r->height) + u':' + numberText(r->width);
    if (key != originalKey) return key;
    const double r = originalRatio;
    // Written as negated tests so that NaN also takes the early return.
    if (!(r > 0) || !(std::abs(r - 1) > 1e-6)) return key;
    // Prefer a small whole-number key such as 2:3 when one matches within 0.2 percent.
    for (int i = 1; i <= int(maxStretch); ++i) {
        // Here i is the turned height and d the width it calls for. With r = 1.5, i = 1 gives
        // 0.667 and i = 2 gives 1.333, which both fail, and i = 3 gives 2, so the key is "2:3".
        const double d = i / r;
        const double n = std::round(d);
        if (d >= 1 && std::abs(d - n) < 0.002 * d)
            return QString::number(n, 'f', 0) + u':' + QString::number(i);
    }
    // Without a match the shorter side becomes 1: r = 25 keeps d below 1 in every step and gives
    // "1:25".
    return r > 1 ? QStringLiteral("1:") + numberText(r) : numberText(1 / r) + QStringLiteral(":1");
}

QString oriented(const QString& key, bool portrait) {
    const auto r = parse(key);
    if (!r || isSquare(*r)) return key;
    const bool isPortrait = r->height > r->width;
    return isPortrait == portrait ? key : flipped(key, 1);
}

QStringList menuKeys(const QStringList& stored, const QString& current, const QStringList& presetKeys,
                     bool portrait) {
    QStringList result;
    QStringList candidates = stored;
    candidates << current;
    for (const QString& candidate : candidates) {
        if (!parse(candidate)) continue;
        // The current key keeps the orientation it was set with; stored keys are turned to suit
        // portrait.
        const QString key = candidate == current ? candidate : oriented(candidate, portrait);
        // Presets are matched by exact text, so presetKeys must already have the wanted
        // orientation for a turned preset to be left out.
        if (presetKeys.contains(key) || result.contains(key)) continue;
        result << key;
    }
    return result;
}

QStringList rememberCustom(const QString& key, const QStringList& stored, int limit) {
    if (!parse(key)) return stored;
    // Both orientations count as one entry: setting "7:3" drops a stored "3:7", and neither "3:2"
    // nor "2:3" is remembered.
    const QString turned = flipped(key, 1);
    if (presets().contains(key) || presets().contains(turned)) return stored;
    QStringList result{key};
    for (const QString& entry : stored)
        if (entry != key && entry != turned && parse(entry)) result << entry;
    // A length of -1 would make mid return the whole list, so negative limits are raised to 0.
    return result.mid(0, std::max(limit, 0));
}

Insets centredInsets(double ratio, double frameAspect) {
    // Both arguments must be above 0. Ratio 1 in a frame of aspect 1.5 gives q = 0.667: the crop
    // fills the height and leaves 0.167 at the left and right.
    const double q = ratio / frameAspect;
    return {(1 - std::min(q, 1.0)) / 2, (1 - (q >= 1 ? 1 / q : 1.0)) / 2};
}

Turned applyAspect(const QString& key, std::optional<double> originalRatio, const CropRect& crop,
                   double frameAspect) {
    const double a = frameAspect;
    const double w = crop.width;
    const double h = crop.height;
    if (!(a > 0) || !(w > 0) || !(h > 0)) return {key, crop};
    double v;
    if (key == originalKey) {
        v = originalRatio.value_or(a);
        if (!(v > 0)) v = w / h * a;
    } else if (const auto r = parse(key)) {
        v = r->width / r->height;
    } else {
        // A free shape turns the crop's own pixel ratio.
        v = w / h * a;
    }
    if (!(v > 0) || std::abs(v - 1) <= 1e-6) return {key, crop};
    // Pixel units of the frame (height 1, width a): the turned shape keeps the crop's longer side.
    const double longer = std::max(w * a, h);
    // Since v is the ratio before turning, 1 / v is the target. For a full crop with a and v both
    // 1.5, longer is 1.5, the turned size is 1 by 1.5, s is 0.667, and the resulting crop is 0.444
    // wide and 1 high in frame fractions.
    const double turnedWidth = longer * std::min(1.0, 1 / v);
    const double turnedHeight = longer * std::min(1.0, v);
    const double s = std::min({1.0, a / turnedWidth, 1 / turnedHeight});
    const CropRect turned = centredOn(crop, turnedWidth * s / a, turnedHeight * s);
    return {flipped(key, originalRatio.value_or(a)), turned};
}

CropRect fit(const CropRect& crop, const QString& key, std::optional<double> originalRatio, double oldAspect,
             double newAspect) {
    const double w = crop.width;
    const double h = crop.height;
    if (!(oldAspect > 0) || !(newAspect > 0) || !(w > 0) || !(h > 0)) return crop;
    const auto m = shapeRatio(key, originalRatio, newAspect);
    // A free key has no shape to restore, so its crop stays as it is.
    if (!m || !(*m > 0)) return crop;
    // With the frame unchanged and the crop within 0.1 percent of the shape, nothing is
    // recomputed, so repeated calls do not shift the crop.
    if (std::abs(newAspect / oldAspect - 1) < 1e-9 && std::abs(w / h * newAspect / *m - 1) < 0.001)
        return crop;
    // The largest size of ratio m in a frame of the given aspect, in frame fractions; one side is
    // always 1.
    const auto shapeIn = [m](double aspect) -> std::pair<double, double> {
        return *m / aspect >= 1 ? std::pair{1.0, aspect / *m} : std::pair{*m / aspect, 1.0};
    };
    const auto [oldWidth, oldHeight] = shapeIn(oldAspect);
    // The crop keeps its share of the largest possible size. For "1:1" and an aspect going from
    // 1.5 to 2, a crop of 0.333 by 0.5 is half of 0.667 by 1, so it becomes half of 0.5 by 1, that
    // is 0.25 by 0.5.
    const double s = std::min({w / oldWidth, h / oldHeight, 1.0});
    const auto [newWidth, newHeight] = shapeIn(newAspect);
    return centredOn(crop, newWidth * s, newHeight * s);
}

} // namespace lumivale::CropShape
