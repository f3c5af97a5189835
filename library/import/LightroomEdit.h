#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivale {

// Lightroom develop settings by name (without the "crs:" prefix), each value the text as its source wrote
// it: a signed number with its plus sign, a word, a Boolean in any case, the points of a curve, list
// items joined by ", ", or "list".
using LightroomSettings = QHash<QString, QString>;

// One photo's or one preset's state in Lightroom, as read from XMP, Lua text or a catalog.
struct LightroomEdit {
    LightroomSettings settings;
    std::optional<int> rating;    // 0 to 5
    std::optional<QString> label; // "red", "yellow", "green", "blue" or "purple"
    std::optional<int> flag;      // 1 picked, -1 rejected; only a catalog sets it
    QStringList keywords;         // in the source's order, duplicates kept

    // True when the settings name at least one of LightroomXMP::editKeys(); values are not looked at.
    static bool hasEdit(const LightroomSettings& settings);
    bool hasEdit() const { return hasEdit(settings); }
};

} // namespace lumivale
