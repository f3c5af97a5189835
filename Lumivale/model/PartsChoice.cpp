/*
 * Names sets of recipe parts and keeps the unticked ones in the settings. Saving starts from what
 * loading returns, so stored names that match no part disappear at the next save.
 */
#include "model/PartsChoice.h"

#include "model/Settings.h"

#include <algorithm>

namespace lumivale::PartsChoice {

QString partsList(const RecipeParts& parts) {
    QStringList titles;
    for (const RecipePart& part : RecipePart::allCases())
        if (parts.contains(part)) titles.append(part.title());
    return titles.join(QStringLiteral(", "));
}

QStringList partRawValues(const RecipeParts& parts) {
    QStringList raw;
    for (const RecipePart& part : parts) raw.append(part.rawValue());
    return raw;
}

RecipeParts loadPartsOff(const Settings& settings) {
    RecipeParts off;
    for (const QString& raw : settings.textList(memoryKey))
        if (const auto part = RecipePart::fromRawValue(raw)) off.insert(*part);
    return off;
}

void savePartsOff(Settings& settings, const RecipeParts& ticked, const RecipeParts& available) {
    RecipeParts remembered;
    // With a and b remembered, b and c available and only b ticked, a is kept here, b is forgotten
    // and c is added below.
    for (const RecipePart& part : loadPartsOff(settings))
        if (!available.contains(part)) remembered.insert(part);
    for (const RecipePart& part : available)
        if (!ticked.contains(part)) remembered.insert(part);
    QStringList raw = partRawValues(remembered);
    // Ordered by UTF-8 bytes, so the stored list depends on neither the locale nor the set's
    // order.
    std::sort(raw.begin(), raw.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    settings.setValue(memoryKey, raw);
}

} // namespace lumivale::PartsChoice
