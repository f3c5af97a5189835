// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/parallel_for.h>

#include "catalog/Catalog.h"

#include "catalog/FolderPaths.h"
#include "catalog/PhotoMetadata.h"
#include "catalog/RelocateError.h"
#include "catalog/RelocationFollower.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace lumivale {

namespace {

const QString& copyMarker = Photo::virtualCopyMarker;

// The two folders of one relocation and the path rules between them.
struct FolderMove {
    FolderMove(const QString& from, const QString& to) : from(from), to(to), toInsideFrom(isSameOrInside(to, from)) {}

    // At or under the old folder, but not already under the new one when that lies inside the old one.
    bool affects(const QString& path) const {
        return isSameOrInside(path, from) && !(toInsideFrom && isSameOrInside(path, to));
    }
    // The same relative place under the new folder; a virtual copy keeps its marker.
    QString newPath(const QString& path) const { return to + path.mid(from.size()); }

    QString from;
    QString to;
    bool toInsideFrom;
};

// A path given by the caller in standard form; an empty one stays empty (and then covers every path).
QString standardOrEmpty(const QString& path) { return path.isEmpty() ? path : standardizedPath(path); }

// Dates written by other tools may not parse; relocation needs them only to compare and to name cache files.
std::optional<QDateTime> readableDate(const Row& row, int column) {
    if (row.isNull(column)) return std::nullopt;
    try {
        return row.date(column);
    } catch (const DatabaseError&) {
        return std::nullopt;
    }
}

bool withinOneSecond(const QDateTime& a, const QDateTime& b) { return qAbs(a.msecsTo(b)) <= 1000; }

// Whether the moving row a and the row b at its new path stand for the same photo file.
bool samePhoto(const Catalog::RelocateEntry& a, const Catalog::RelocateEntry& b) {
    const bool bothCaptured = a.captured && b.captured;
    if (a.size > 0 && b.size > 0 && a.size != b.size)
        return bothCaptured && withinOneSecond(*a.captured, *b.captured) && a.width >= 1 && a.height >= 1 &&
               b.width == a.width && b.height == a.height;
    return !(bothCaptured && !withinOneSecond(*a.captured, *b.captured));
}

// Whether the file at path q is the moving photo a (b: the row already at q, if any).
bool fileMatches(const Catalog::RelocateEntry& a, const Catalog::RelocateEntry* b, const QString& q) {
    const QFileInfo info(q);
    if (!info.exists() || info.isDir()) return false;
    if (a.size < 1 || a.size == info.size()) return true;
    if (b) return samePhoto(a, *b);
    if (!a.captured || a.width < 1 || a.height < 1) return false;
    const PhotoMetadata metadata = PhotoMetadata::read(q);
    return metadata.captureDate && withinOneSecond(*metadata.captureDate, *a.captured) && metadata.width == a.width &&
           metadata.height == a.height;
}

bool itemExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Trims spaces and tabs (not line breaks) from both ends.
QString trimSpacesAndTabs(const QString& text) {
    const auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

bool pathTaken(Database& db, const QString& path) {
    return db.fetchOneBool(QStringLiteral("SELECT EXISTS(SELECT 1 FROM photo WHERE path = ?)"), {path}).value_or(false);
}

struct Marks {
    qint64 rating = 0;
    qint64 flag = 0;
    std::optional<QString> colorLabel;
    QString keywords;
};

std::optional<Marks> fetchMarks(Database& db, const QString& id) {
    std::optional<Marks> marks;
    db.forEachRow(QStringLiteral("SELECT rating, flag, colorLabel, keywords FROM photo WHERE id = ?"), {id},
                  [&](const Row& row) {
                      if (marks) return;
                      marks = Marks{row.optionalInteger(0).value_or(0), row.optionalInteger(1).value_or(0),
                                    row.optionalText(2), row.optionalText(3).value_or(QString())};
                  });
    return marks;
}

QStringList keywordList(const QString& keywords) {
    Photo photo;
    photo.keywords = keywords;
    return photo.keywordList();
}

} // namespace

Catalog::RelocatePlan Catalog::relocationPlan(Database& db, const QString& oldFolder, const QString& newFolder) {
    const FolderMove move(oldFolder, newFolder);
    QSet<QString> edited;
    for (const QString& id : db.fetchTexts(QStringLiteral("SELECT photoID FROM recipe"))) edited.insert(id);
    for (const QString& id : db.fetchTexts(QStringLiteral("SELECT photoID FROM history"))) edited.insert(id);

    RelocatePlan plan;
    // Every new path begins with the new folder's path, so rows that stay elsewhere can meet no moving row;
    // they are passed over without reading the rest of their columns.
    QHash<QString, RelocateEntry> staying; // by path
    db.forEachRow(QStringLiteral("SELECT id, path, folder, fileSize, modifiedAt, captureDate, pixelWidth, pixelHeight "
                                 "FROM photo"),
                  {}, [&](const Row& row) {
                      QString folder = row.text(2);
                      const bool moves = move.affects(folder);
                      QString path = row.text(1);
                      if (!moves && !path.startsWith(move.to)) return;
                      RelocateEntry entry;
                      entry.id = row.text(0);
                      entry.path = std::move(path);
                      entry.folder = std::move(folder);
                      entry.size = row.optionalInteger(3).value_or(0);
                      entry.modified = readableDate(row, 4).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
                      entry.captured = readableDate(row, 5);
                      entry.width = row.optionalInteger(6).value_or(0);
                      entry.height = row.optionalInteger(7).value_or(0);
                      entry.edited = edited.contains(entry.id);
                      if (moves)
                          plan.affected.push_back(std::move(entry));
                      else
                          staying.insert(entry.path, std::move(entry));
                  });

    for (const RelocateEntry& entry : plan.affected) {
        const auto there = staying.constFind(move.newPath(entry.path));
        if (there == staying.cend()) continue;
        plan.pairs.insert(entry.id, *there);
        // A virtual copy has nothing to merge with, and a different photo must not be merged at all.
        if (entry.path.contains(copyMarker) || !samePhoto(entry, *there)) ++plan.conflicts;
    }
    return plan;
}

RelocationMatch Catalog::relocationMatch(const QString& oldFolder, const QString& newFolder) {
    const FolderMove move(standardOrEmpty(oldFolder), standardOrEmpty(newFolder));
    const RelocatePlan plan = db_.read([&](Database& db) { return relocationPlan(db, move.from, move.to); });

    RelocationMatch match;
    match.existing = plan.pairs.size();
    match.conflicts = plan.conflicts;
    std::atomic<qint64> found = 0;
    std::atomic<qint64> total = 0;
    std::atomic<qint64> bothEdited = 0;
    // Files are examined in parallel: each is a few file-system queries, some a metadata read.
    tbb::parallel_for(size_t(0), plan.affected.size(), [&](size_t i) {
        const RelocateEntry& entry = plan.affected[i];
        const auto pair = plan.pairs.constFind(entry.id);
        const RelocateEntry* there = pair == plan.pairs.cend() ? nullptr : &*pair;
        if (entry.edited && there && there->edited) ++bothEdited;
        if (entry.path.contains(copyMarker)) return;
        ++total;
        if (fileMatches(entry, there, move.newPath(entry.path))) ++found;
    });
    match.found = found;
    match.total = total;
    match.bothEdited = bothEdited;
    return match;
}

RelocateResult Catalog::relocate(const QString& oldFolder, const QString& newFolder) {
    if (oldFolder.isEmpty() || newFolder.isEmpty()) throw RelocateError::notAFolder();
    const FolderMove move(standardizedPath(oldFolder), standardizedPath(newFolder));
    if (move.from == QLatin1String("/") || move.to == QLatin1String("/")) throw RelocateError::notAFolder();
    if (move.from == move.to) throw RelocateError::sameFolder();

    AppliedRelocation applied = db_.write([&](Database& db) { return applyRelocation(db, move.from, move.to); });

    // Files named after a photo's path, size and time follow it to its new name. Each photo's are its own,
    // so the photos are looked at in parallel.
    std::atomic<qint64> notFound = 0;
    const std::vector<RelocateEntry>& affected = applied.affected;
    tbb::parallel_for(size_t(0), affected.size(), [&](size_t i) {
        const RelocateEntry& entry = affected[i];
        if (entry.path.contains(copyMarker)) return;
        const QString file = move.newPath(entry.path);
        if (!itemExists(file)) {
            ++notFound;
            return;
        }
        RelocationFollower::follow(entry.path, entry.size, entry.modified, file);
    });
    applied.counts.notFound = notFound;
    return applied.counts;
}

Catalog::AppliedRelocation Catalog::applyRelocation(Database& db, const QString& oldFolder, const QString& newFolder) {
    const FolderMove move(oldFolder, newFolder);
    const RelocatePlan plan = relocationPlan(db, oldFolder, newFolder);
    if (plan.conflicts > 0) throw RelocateError::differentPhotos(plan.conflicts);

    AppliedRelocation result;
    RelocateResult& counts = result.counts;
    QSet<QString> newPaths;
    for (const RelocateEntry& entry : plan.affected) newPaths.insert(move.newPath(entry.path));

    std::vector<const RelocateEntry*> moving;
    for (const RelocateEntry& entry : plan.affected) {
        const auto pair = plan.pairs.constFind(entry.id);
        if (pair == plan.pairs.cend()) {
            moving.push_back(&entry);
            continue;
        }
        const RelocateEntry& there = *pair;
        ++counts.merged;
        if (entry.edited && there.edited) {
            // Both edits survive: the row that was there becomes a virtual copy of the same file.
            mergeMarks(db, there.id, entry.id);
            const QString base = move.newPath(entry.path);
            QString copyPath = base + copyMarker + there.id.left(8);
            if (newPaths.contains(copyPath) || pathTaken(db, copyPath)) copyPath = base + copyMarker + there.id;
            db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE id = ?"), {copyPath, there.id});
            ++counts.keptAsCopies;
            moving.push_back(&entry);
        } else if (rowState(db, entry.id)) {
            moveRowData(db, there.id, entry.id);
            moving.push_back(&entry);
        } else if (rowState(db, there.id)) {
            moveRowData(db, entry.id, there.id); // the row already in place keeps the photo
        } else {
            moveRowData(db, there.id, entry.id);
            moving.push_back(&entry);
        }
    }

    // When a row takes a path another moving row leaves, every old path is released first, so rows may
    // trade places without tripping the uniqueness of paths.
    QSet<QString> leaving;
    leaving.reserve(qsizetype(moving.size()));
    for (const RelocateEntry* entry : moving) leaving.insert(entry->path);
    const bool tradePlaces = std::any_of(moving.cbegin(), moving.cend(), [&](const RelocateEntry* entry) {
        return leaving.contains(move.newPath(entry->path));
    });
    if (tradePlaces)
        for (const RelocateEntry* entry : moving)
            db.execute(QStringLiteral("UPDATE photo SET path = ? WHERE id = ?"),
                       {QString(QChar(1)) + QStringLiteral("relocating/") + entry->id, entry->id});
    for (const RelocateEntry* entry : moving)
        db.execute(QStringLiteral("UPDATE photo SET path = ?, folder = ? WHERE id = ?"),
                   {move.newPath(entry->path), move.newPath(entry->folder), entry->id});
    counts.moved = qint64(moving.size());

    // Roots: re-point, keep the earlier time where two meet, and keep only the outermost.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<QString, QDateTime> rootTimes;
    QStringList rootPaths;
    db.forEachRow(QStringLiteral("SELECT path, addedAt FROM root"), {}, [&](const Row& row) {
        QString path = row.text(0);
        const QDateTime added = readableDate(row, 1).value_or(now);
        if (move.affects(path)) {
            path = move.newPath(path);
            ++counts.roots;
        }
        const auto known = rootTimes.find(path);
        if (known == rootTimes.end()) {
            rootTimes.insert(path, added);
            rootPaths << path;
        } else if (added < *known) {
            *known = added;
        }
    });
    if (!plan.affected.empty() && counts.roots == 0 &&
        std::none_of(rootPaths.cbegin(), rootPaths.cend(),
                     [&](const QString& root) { return isSameOrInside(move.to, root); })) {
        rootTimes.insert(move.to, now);
        rootPaths << move.to;
    }
    db.execute(QStringLiteral("DELETE FROM root"));
    for (const QString& path : topFolders(rootPaths))
        db.execute(QStringLiteral("INSERT INTO root (path, addedAt) VALUES (?, ?)"), {path, rootTimes.value(path)});

    // Removed files follow too, unless a photo row now holds their new path.
    std::vector<std::pair<QString, QString>> removed; // path, removedAt as stored
    db.forEachRow(QStringLiteral("SELECT path, removedAt FROM removedFile"), {}, [&](const Row& row) {
        QString path = row.text(0);
        if (move.affects(path)) removed.emplace_back(std::move(path), row.text(1));
    });
    for (const auto& [path, time] : removed)
        db.execute(QStringLiteral("DELETE FROM removedFile WHERE path = ?"), {path});
    for (const auto& [path, time] : removed) {
        const QString moved = move.newPath(path);
        if (!pathTaken(db, moved))
            db.execute(QStringLiteral("INSERT OR REPLACE INTO removedFile (path, removedAt) VALUES (?, ?)"),
                       {moved, time});
    }
    // No removed-file record may stay at the new path of a relocated photo.
    if (!plan.affected.empty()) {
        const QStringList remaining = db.fetchTexts(QStringLiteral("SELECT path FROM removedFile"));
        const QSet<QString> recorded(remaining.cbegin(), remaining.cend());
        for (const RelocateEntry& entry : plan.affected) {
            const QString moved = move.newPath(entry.path);
            if (!entry.path.contains(copyMarker) && recorded.contains(moved))
                db.execute(QStringLiteral("DELETE FROM removedFile WHERE path = ?"), {moved});
        }
    }

    result.affected = plan.affected;
    return result;
}

void Catalog::mergeMarks(Database& db, const QString& sourceID, const QString& targetID) {
    const std::optional<Marks> target = fetchMarks(db, targetID);
    const std::optional<Marks> source = fetchMarks(db, sourceID);
    if (!target || !source) return;

    QStringList keywords = keywordList(target->keywords);
    for (const QString& keyword : keywordList(source->keywords)) {
        const bool known = std::any_of(keywords.cbegin(), keywords.cend(), [&](const QString& k) {
            return k.compare(keyword, Qt::CaseInsensitive) == 0;
        });
        if (!known) keywords << keyword;
    }
    db.execute(QStringLiteral("UPDATE photo SET rating = ?, flag = ?, colorLabel = ?, keywords = ? WHERE id = ?"),
               {target->rating != 0 ? target->rating : source->rating, target->flag != 0 ? target->flag : source->flag,
                target->colorLabel ? target->colorLabel : source->colorLabel, keywords.join(QStringLiteral(", ")),
                targetID});
}

bool Catalog::rowState(Database& db, const QString& id) {
    bool holdsData = false;
    db.forEachRow(QStringLiteral("SELECT rating, flag, colorLabel, keywords,\n"
                                 "    EXISTS(SELECT 1 FROM recipe WHERE photoID = photo.id) AS edited,\n"
                                 "    EXISTS(SELECT 1 FROM history WHERE photoID = photo.id) AS stepped,\n"
                                 "    EXISTS(SELECT 1 FROM collectionPhoto WHERE photoID = photo.id) AS collected\n"
                                 "FROM photo WHERE id = ?"),
                  {id}, [&](const Row& row) {
                      holdsData = row.optionalInteger(0).value_or(0) != 0 || row.optionalInteger(1).value_or(0) != 0 ||
                                  !row.isNull(2) || !trimSpacesAndTabs(row.optionalText(3).value_or(QString())).isEmpty() ||
                                  row.boolean(4) || row.boolean(5) || row.boolean(6);
                  });
    return holdsData;
}

void Catalog::moveRowData(Database& db, const QString& sourceID, const QString& targetID) {
    mergeMarks(db, sourceID, targetID);
    const auto has = [&](const QString& existsSql, const QString& id) {
        return db.fetchOneBool(existsSql, {id}).value_or(false);
    };
    const QString recipeExists = QStringLiteral("SELECT EXISTS(SELECT 1 FROM recipe WHERE photoID = ?)");
    const QString historyExists = QStringLiteral("SELECT EXISTS(SELECT 1 FROM history WHERE photoID = ?)");
    if (has(recipeExists, sourceID)) {
        if (has(recipeExists, targetID)) throw RelocateError::wouldLoseEdit();
        db.execute(QStringLiteral("UPDATE recipe SET photoID = ? WHERE photoID = ?"), {targetID, sourceID});
    }
    if (has(historyExists, sourceID)) {
        if (has(historyExists, targetID)) throw RelocateError::wouldLoseEdit();
        db.execute(QStringLiteral("UPDATE history SET photoID = ? WHERE photoID = ?"), {targetID, sourceID});
    }
    db.execute(QStringLiteral("INSERT OR IGNORE INTO collectionPhoto (collectionID, photoID, addedAt) "
                              "SELECT collectionID, ?, addedAt FROM collectionPhoto WHERE photoID = ?"),
               {targetID, sourceID});
    db.execute(QStringLiteral("DELETE FROM photo WHERE id = ?"), {sourceID});
}

} // namespace lumivale
