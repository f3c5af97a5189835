/*
 * Builds export base names from patterns. expand works out the token values for one photo, walks
 * the pattern once to substitute them, then cleans the result; batchNames runs it for each photo
 * and uses numbered to settle clashes. Token positions tie tokens(), tokenValue and the values
 * array in expand together, so they have to change in step. The last two functions turn the older
 * rename and suffix settings into such patterns.
 */
#include "export/ExportNaming.h"

#include "support/TextPrefix.h"

#include <QSet>
#include <algorithm>

namespace lumivale::ExportNaming {

const QStringList& tokens() {
    static const QStringList list = {"{name}", "{seq}", "{date}", "{rating}", "{camera}"};
    return list;
}

const std::vector<std::pair<QString, QString>>& presets() {
    static const std::vector<std::pair<QString, QString>> list = {{"Original name", originalPattern},
                                                                  {"Name-edit", defaultPattern},
                                                                  {"Name-001", numberedPattern},
                                                                  {"Date-Name", datedPattern}};
    return list;
}

bool isSeparator(std::optional<QChar> c) {
    return c && (*c == u'-' || *c == u'_' || *c == u' ');
}

namespace {

QString trimmed(const QString& text) {
    return text.trimmed();
}

int digits(long long n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// token is an index into tokens(); the cases here follow that list's order.
QString tokenValue(int token, const ExportNameFacts& facts, int sequence, int batchSize, const QTimeZone& zone) {
    switch (token) {
    case 0: return facts.name;
    case 1: {
        // The width follows the larger of batch size and sequence, with a minimum of three: photo
        // 7 of 20 gives "007", and photo 7 of 1200 gives "0007".
        const int width = std::max(3, digits(std::max({1LL, (long long)batchSize, (long long)sequence})));
        return QString::number(std::max(0, sequence)).rightJustified(width, u'0');
    }
    case 2:
        if (facts.captureDay) return *facts.captureDay;
        if (facts.captureDate) return dayText(*facts.captureDate, zone);
        if (facts.fileDate) return dayText(*facts.fileDate, zone);
        return {};
    case 3: return QString::number(std::clamp(facts.rating, 0, 5));
    case 4: return facts.camera ? trimmed(*facts.camera) : QString();
    }
    return {};
}

} // namespace

QString numbered(const QString& base, int n) {
    const QString suffix = QStringLiteral("-") + QString::number(n);
    // The limit counts UTF-8 bytes, not characters, so the suffix is measured first: "-12" leaves
    // the base three bytes fewer. With no room left the name is the suffix alone.
    const qsizetype room = maxNameBytes - suffix.toUtf8().size();
    return (room > 0 ? prefixWithin(base, room) : QString()) + suffix;
}

QString dayText(const QDateTime& date, const QTimeZone& zone) {
    // The same instant can fall on different days: 23:30 UTC on 14 July is 15 July in a zone two
    // hours ahead.
    const QDate day = date.toTimeZone(zone).date();
    if (!day.isValid()) return QStringLiteral("0000-00-00");
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString expand(const QString& pattern, const ExportNameFacts& facts, int sequence, int batchSize,
               const QTimeZone& zone) {
    // Values are appended to the output and not scanned again, so a photo whose name contains
    // "{seq}" keeps that text as it is.
    QString values[5];
    for (int t = 0; t < 5; ++t) values[t] = tokenValue(t, facts, sequence, batchSize, zone);

    QString out;
    bool lastWasText = false;
    qsizetype at = 0;
    while (at < pattern.size()) {
        const qsizetype brace = pattern.indexOf(u'{', at);
        if (brace < 0) {
            out += pattern.mid(at);
            break;
        }
        if (brace > at) {
            out += pattern.mid(at, brace - at);
            lastWasText = true;
        }
        at = brace;
        // Tokens are short: lowering a few characters is enough to match any letter case.
        const QString rest = pattern.mid(at, 16).toLower();
        int match = -1;
        for (int t = 0; t < tokens().size() && match < 0; ++t)
            if (rest.startsWith(tokens()[t])) match = t;
        if (match < 0) {
            // Just the brace is copied and the scan resumes after it, so "{{name}" still expands
            // the token behind the first brace.
            out += u'{';
            at += 1;
            lastWasText = true;
            continue;
        }
        at += tokens()[match].size();
        // lastWasText records that the output ends in pattern text, so a separator ending a
        // substituted value isn't removed. With no camera, "{name}-{camera}-{seq}" drops the first
        // "-" and gives "IMG-001" for a photo named IMG; an empty token at the start drops the
        // separator after it instead.
        if (!values[match].isEmpty()) {
            out += values[match];
            lastWasText = false;
        } else if (lastWasText && isSeparator(out.isEmpty() ? std::nullopt : std::optional<QChar>(out.back()))) {
            out.chop(1);
            lastWasText = false;
        } else if (at < pattern.size() && isSeparator(pattern[at])) {
            at += 1;
        }
    }
    QString name = cleanBaseName(out);
    if (name.isEmpty()) name = cleanBaseName(facts.name);
    if (name.isEmpty()) name = lastResortName;
    return name;
}

QStringList batchNames(const QString& pattern, const std::vector<ExportNameFacts>& facts,
                       const QStringList& folderKeys, const QTimeZone& zone) {
    const bool useFolders = folderKeys.size() == qsizetype(facts.size());
    QSet<QString> used;
    used.reserve(qsizetype(facts.size()));
    QStringList names;
    names.reserve(qsizetype(facts.size()));
    const int count = int(facts.size());
    for (int i = 0; i < count; ++i) {
        const QString prefix = useFolders ? folderKeys[i].toLower() + u'/' : QString();
        const QString expanded = expand(pattern, facts[std::size_t(i)], i + 1, count, zone);
        QString candidate = expanded;
        // Each try numbers the expanded name, not the previous candidate, so suffixes don't pile
        // up. Expanded names "a", "a", "a-2" become "a", "a-2", "a-2-2", because the second photo
        // has already taken "a-2".
        for (int n = 2; used.contains(prefix + candidate.toLower()); ++n) candidate = numbered(expanded, n);
        used.insert(prefix + candidate.toLower());
        names << candidate;
    }
    return names;
}

bool usesDate(const QString& pattern) {
    return pattern.toLower().contains(QStringLiteral("{date}"));
}

QString legacyPattern(const QString& rename, const QString& suffix) {
    const QString clean = cleanBaseName(rename);
    if (!clean.isEmpty()) return clean + QStringLiteral("-{seq}");
    return originalPattern + suffix;
}

// A stored pattern wins unless it equals what the old suffix alone would give, which means it
// carries no choice of its own. Then, for several photos with a usable rename, the rename moves
// into the pattern and clearRename is set: stored "{name}-edit", suffix "-edit" and rename "Trip"
// give "Trip-{seq}".
Migration migratedPattern(const std::optional<QString>& stored, const QString& rename, const QString& suffix,
                          bool several) {
    const QString plain = originalPattern + suffix;
    const bool hasRename = !cleanBaseName(rename).isEmpty();
    if (!stored) {
        if (several && hasRename) return {legacyPattern(rename, suffix), true};
        return {plain, false};
    }
    if (several && hasRename && *stored == plain) return {legacyPattern(rename, suffix), true};
    return {*stored, false};
}

} // namespace lumivale::ExportNaming
