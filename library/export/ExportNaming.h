#pragma once

#include "export/ExportNameFacts.h"
#include "support/BaseName.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <utility>
#include <vector>

namespace lumivale::ExportNaming {

// The pattern tokens, in the order expansion tries them.
const QStringList& tokens();
// The naming menu: (label, pattern) pairs.
const std::vector<std::pair<QString, QString>>& presets();

inline const QString originalPattern = QStringLiteral("{name}");
inline const QString numberedPattern = QStringLiteral("{name}-{seq}");
inline const QString datedPattern = QStringLiteral("{date}-{name}");
inline const QString defaultPattern = QStringLiteral("{name}-edit");
inline const QString lastResortName = QStringLiteral("photo");

// The base name (no extension) of one photo: tokens in any letter case replaced by their values ({seq}
// zero-padded to at least three digits and to the width of the batch size), an empty value taking one
// separator next to it with it, unknown tokens kept as text; then cleaned. Never empty: falls back to
// the cleaned facts name, then "photo". Dates are days in `zone`.
QString expand(const QString& pattern, const ExportNameFacts& facts, int sequence, int batchSize,
               const QTimeZone& zone);

// One base name per facts, unique without regard to case within each destination folder: a clash gets
// -2, -3 ... on its expanded name. folderKeys count only when there is one per facts; photos bound for
// different folders may share a name. Time linear in the batch plus the clashes.
QStringList batchNames(const QString& pattern, const std::vector<ExportNameFacts>& facts,
                       const QStringList& folderKeys, const QTimeZone& zone);

// base + "-" + n, the base shortened by whole characters so the name keeps within maxNameBytes.
QString numbered(const QString& base, int n);

// "yyyy-MM-dd" of the date in `zone`.
QString dayText(const QDateTime& date, const QTimeZone& zone);

bool usesDate(const QString& pattern);

// "-", "_" and the space.
bool isSeparator(std::optional<QChar> c);

// The pattern of the older naming settings: the cleaned rename followed by "-{seq}" when there is one,
// otherwise "{name}" and the suffix as it is.
QString legacyPattern(const QString& rename, const QString& suffix);

struct Migration {
    QString pattern;
    bool clearRename = false;
    bool operator==(const Migration&) const = default;
};

// The pattern the export sheet shows when it opens, from what the older settings held.
Migration migratedPattern(const std::optional<QString>& stored, const QString& rename, const QString& suffix,
                          bool several);

} // namespace lumivale::ExportNaming
