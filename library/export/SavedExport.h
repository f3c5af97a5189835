#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace lumivale {

// One saved export preset: each field mirrors the export sheet setting of the same name; an absent field
// leaves that setting alone. Enumerations are kept as their raw texts, so a preset still loads when one
// of them is not a known value.
struct SavedExport {
    std::optional<QString> format;
    std::optional<double> quality;
    std::optional<bool> resize;
    std::optional<int> longEdge;
    std::optional<bool> wideColor;
    std::optional<QString> suffix; // earlier naming scheme only; never written by the sheet
    std::optional<QString> metadata;
    std::optional<QString> sharpening;
    std::optional<QString> watermark;
    std::optional<QString> watermarkPlace;
    std::optional<double> watermarkOpacity;
    std::optional<QString> resizeMode;
    std::optional<int> shortEdge;
    std::optional<int> fitWidth;
    std::optional<int> fitHeight;
    std::optional<double> megapixels;
    std::optional<double> percent;
    std::optional<int> resolution;
    std::optional<QString> namePattern;
    std::optional<QString> rename; // earlier naming scheme only; never written by the sheet

    bool operator==(const SavedExport&) const = default;
};

// Presets by name (compared exactly), as stored under "exportPresets".
using SavedExports = std::map<QString, SavedExport>;

namespace SavedExportJSON {

// Compact JSON of the whole map, each preset's present fields in the order above; none when a number
// is not finite (then nothing is to be stored).
std::optional<QByteArray> encode(const SavedExports& presets);

// The map from its stored text; none when the text is not a JSON object or any one preset fails: a
// preset that is not an object, or a known key (matched exactly) whose value has the wrong JSON type.
// A missing or null key leaves its field absent; other keys are ignored.
std::optional<SavedExports> decode(const QByteArray& text);

// What the sheet sees: the decoded map, or no presets at all when the text does not decode.
SavedExports load(const QByteArray& text);

} // namespace SavedExportJSON

} // namespace lumivale
