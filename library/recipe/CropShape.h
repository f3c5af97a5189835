#pragma once

#include "recipe/CropRect.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace lumivale::CropShape {

// The two positive numbers of a width:height key.
struct Ratio {
    double width = 0;
    double height = 0;
    bool operator==(const Ratio&) const = default;
};

// Insets on each side of the largest centred crop of a ratio, as fractions of the frame.
struct Insets {
    double horizontal = 0;
    double vertical = 0;
    bool operator==(const Insets&) const = default;
};

// A shape key and crop turned on their side.
struct Turned {
    QString key;
    CropRect crop;
    bool operator==(const Turned&) const = default;
};

// The largest stretch of a ratio (1:20 to 20:1).
inline constexpr double maxStretch = 20;

// The preset keys in menu order: "1:1", "5:4", "4:3", "7:5", "3:2", "16:10", "16:9", "2:1".
const QStringList& presets();

// The two numbers of a width:height key (spaces and tabs around each allowed); none otherwise.
std::optional<Ratio> parse(const QString& key);
// The pixel ratio of a key; "original" gives originalRatio or else frameAspect; none for "free", for any
// unparsable key and for a ratio not above 0.
std::optional<double> ratio(const QString& key, std::optional<double> originalRatio, double frameAspect);
// "Original", "Free" (also for unparsable keys), or the key with ":" shown as " : ".
QString label(const QString& key);
// One side of a key: an integer when whole, else at most three decimals without trailing zeros.
QString numberText(double value);
// The key of typed width and height texts (a decimal comma is accepted); none when either is not a
// number above 0 and at most 100000, or the ratio is stretched beyond maxStretch.
std::optional<QString> customRatio(const QString& widthText, const QString& heightText);
// The same shape turned 90 degrees; "original" becomes a small whole-number key of the turned original
// ratio when it is not square; "free" and unparsable keys come back unchanged.
QString flipped(const QString& key, double originalRatio);
// A width:height key turned to portrait (height above width) or landscape; others unchanged.
QString oriented(const QString& key, bool portrait);
// The custom entries of the shape menu, oriented, without presets and duplicates.
QStringList menuKeys(const QStringList& stored, const QString& current, const QStringList& presetKeys,
                     bool portrait);
// The remembered custom keys after the user set key: newest first, at most limit entries.
QStringList rememberCustom(const QString& key, const QStringList& stored, int limit);
// Insets of the largest crop of pixel ratio ratio centred in a frame of aspect frameAspect.
Insets centredInsets(double ratio, double frameAspect);
// The key and crop turned on their side around the crop's centre, fitted into the frame, never larger.
Turned applyAspect(const QString& key, std::optional<double> originalRatio, const CropRect& crop,
                   double frameAspect);
// The crop refitted to the key's shape after the frame aspect changed from oldAspect to newAspect.
CropRect fit(const CropRect& crop, const QString& key, std::optional<double> originalRatio, double oldAspect,
             double newAspect);

} // namespace lumivale::CropShape
