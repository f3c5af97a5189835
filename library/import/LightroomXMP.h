#pragma once

#include "import/LightroomEdit.h"
#include "recipe/Curves.h"
#include "recipe/EditRecipe.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// Reading the develop settings, marks and keywords that Lightroom and Camera Raw leave in XMP, and turning
// develop settings into a recipe. Well-formed XMP is read as XML (XMPProperties): by namespace URI whatever
// the prefixes, with references, entities and CDATA decoded. Text that is not well-formed XML is scanned
// for the fixed prefixes crs:, xmp:, rdf: and dc: instead, as far as it goes, with nothing decoded. Pure
// functions, any thread.
namespace lumivale::LightroomXMP {

// Sidecars of this size or more are not read.
inline constexpr qint64 maxSidecarSize = 8'000'000;
// An embedded packet is looked for only in this many bytes at the start of the file.
inline constexpr qint64 embeddedWindow = 4'000'000;

// The XMP text saved with a photo file: the whole of IMG_1.xmp, else IMG_1.XMP, beside IMG_1.CR2 (a
// readable regular file under maxSidecarSize), else for JPEG, DNG, TIFF and HEIC files the packet
// "<x:xmpmeta" .. "</x:xmpmeta>" found whole in the first embeddedWindow bytes; none otherwise. Invalid
// UTF-8 becomes U+FFFD.
std::optional<QString> packet(const QString& photoPath);

// Settings (attributes, then simple elements, then lists: later wins), rating (a whole number, also
// written "5.0", clamped to 0..5), label (one of the five colour names) and keywords (dc:subject, trimmed,
// empty ones dropped). No flag. A list setting of entries that are not text is "list"; an empty list
// (read as XML) is empty.
LightroomEdit parse(QStringView text);

// The name of a Camera Raw preset: the first alternative of its localised crs:Name, else its crs:Name
// attribute; untrimmed.
std::optional<QString> presetName(QStringView text);

// Every leftmost, non-overlapping match of an ICU-style pattern (Unicode \w, \s, \d) in text, each as the
// texts of its capture groups 1..n (a group that took no part is empty). A pattern that does not compile
// gives nothing.
std::vector<QStringList> matches(const QString& pattern, const QString& text);

// ---- Develop settings to recipe ----------------------------------------------------------------------

// The camera's white balance as shot: temperature in kelvin and tint, as the RAW decoder reports them.
struct AsShot {
    double temperature = 6500;
    double tint = 0;
};
// Gives the as-shot white balance when it is needed; none when it cannot be had.
using AsShotLookup = std::function<std::optional<AsShot>()>;

// The 20 setting names that make settings an edit worth bringing over.
const QSet<QString>& editKeys();

// A setting as a number: trimmed of "+", " " and '"' at both ends, then a C-locale number as a whole.
// Read as strtod reads it (a tiny value is 0); a value that is not finite, huge ones included, gives none.
std::optional<double> number(const QString& name, const LightroomSettings& settings);
// True when the setting is "true" in any letter case.
bool isTrue(const QString& name, const LightroomSettings& settings);
// A curve written as x, y pairs on a 0..255 scale (commas, spaces, tabs or line breaks between), as
// points on 0..1 sorted by x (stable); a point off the 0..255 scale or not finite is dropped. None for
// fewer than 4 numbers, an odd count, or fewer than 2 points left.
std::optional<std::vector<CurvePoint>> curve(const QString& name, const LightroomSettings& settings);

// A setting's value the recipe cannot hold: beyond its field's range (a negative dehaze), or a setting
// it has no place for at all.
struct Unheld {
    QString value;   // the setting as the develop panel names it, with its value: "Vignette Roundness −13"
    QString setting; // the same without the value, as a photo line counts it: "negative Vignette Roundness",
                     // "Color Grading Global Luminance", "Exposure above 5"

    bool operator==(const Unheld&) const = default;
};

// How the develop panel names a setting: "PostCropVignetteRoundness" is "Vignette Roundness",
// "ColorGradeGlobalLum" is "Color Grading Global Luminance"; a name it doesn't know stays as it is.
QString panelName(const QString& setting);

// The recipe the settings describe, starting from the default recipe. Absolute white balance needs the
// as-shot white balance: without a lookup (presets) or with "As Shot" it stays as shot. The lookup is
// called at most once, and only when needed. Never holds a value that is not finite. When unheld is given,
// it receives each value the recipe cannot hold.
EditRecipe recipe(const LightroomSettings& settings, const AsShotLookup& asShot = {},
                  std::vector<Unheld>* unheld = nullptr);

// The recipe of settings Lightroom writes for every photo, developed or not: the default recipe, where a
// disabled lens profile (Lightroom's own default) counts as no change either.
bool isUntouched(const EditRecipe& recipe);

// The Lightroom features the settings use that a recipe cannot carry, in the order "masks",
// "spot removal", "rotated crop", "perspective", each at most once. A mask or spot list counts only when
// it holds an entry: an empty one ("", "{ }") is no use of the feature.
QStringList unsupported(const LightroomSettings& settings);

} // namespace lumivale::LightroomXMP
