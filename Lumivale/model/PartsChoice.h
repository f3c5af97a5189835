#pragma once

#include "recipe/RecipePart.h"

#include <QString>
#include <QStringList>

namespace lumivale {

class Settings;

// Naming sets of recipe parts, and the memory of the parts the user left unticked at the last partial
// paste or sync (the setting "settingsPartsOff": raw values, sorted).
namespace PartsChoice {

inline const QString memoryKey = QStringLiteral("settingsPartsOff");

// The titles of the parts in menu order joined by ", "; empty for no part.
QString partsList(const RecipeParts& parts);
// The raw values of the parts, in the set's order.
QStringList partRawValues(const RecipeParts& parts);
// The remembered unticked parts; names of no part are skipped, a value that is no list reads as none.
RecipeParts loadPartsOff(const Settings& settings);
// Remembers the parts of available left unticked; parts outside available keep what was remembered.
void savePartsOff(Settings& settings, const RecipeParts& ticked, const RecipeParts& available);

} // namespace PartsChoice

} // namespace lumivale
