// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/parallel_for.h>

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "catalog/FolderWalk.h"
#include "catalog/PhotoMetadata.h"
#include "catalog/PhotoOrder.h"
#include "catalog/PhotoRows.h"
#include "catalog/XMPSidecar.h"
#include "support/Uuid.h"

#include <QSet>
#include <cstdlib>

namespace lumivale {

namespace {

using FolderWalk::FileEntry;

// A row is refreshed when the file's size changed or its time moved by more than a second.
bool hasChanged(const Photo& row, const FileEntry& entry) {
    return row.fileSize != entry.size ||
           std::llabs(entry.modified.toMSecsSinceEpoch() - row.modifiedAt.toMSecsSinceEpoch()) > 1000;
}

// What the files say, read before the write so the queue is not held while files are read.
struct FileFacts {
    std::optional<PhotoMetadata> metadata;
    std::optional<XMPSidecar::Marks> marks;
};

// The facts of the file itself, which a rescan takes over when the file has changed.
void refresh(Photo& photo, const FileEntry& entry, const PhotoMetadata& metadata) {
    photo.fileSize = entry.size;
    photo.modifiedAt = entry.modified;
    photo.captureDate = metadata.captureDate;
    photo.camera = metadata.camera;
    photo.lens = metadata.lens;
    photo.pixelWidth = metadata.width;
    photo.pixelHeight = metadata.height;
}

Photo newPhoto(const FileEntry& entry, const PhotoMetadata& metadata, const XMPSidecar::Marks& marks) {
    Photo photo;
    photo.id = newUuid();
    photo.path = entry.path;
    photo.folder = entry.folder;
    photo.fileName = entry.fileName;
    refresh(photo, entry, metadata);
    photo.isRaw = entry.kind == FileKind::raw;
    photo.rating = marks.rating;
    photo.colorLabel = marks.colorLabel;
    photo.addedAt = QDateTime::currentDateTimeUtc();
    return photo;
}

QSet<QString> removedFiles(Database& db) {
    const QStringList paths = db.fetchTexts(QStringLiteral("SELECT path FROM removedFile"));
    return QSet<QString>(paths.begin(), paths.end());
}

std::optional<QString> storedRecipe(Database& db, const QString& photoID) {
    return db.fetchOneText(QStringLiteral("SELECT json FROM recipe WHERE photoID = ?"), {photoID});
}

// Reads the stored recipe texts, in parallel; a text that holds no recipe leaves its photo without one.
QHash<QString, EditRecipe> decodeRecipes(const std::vector<std::pair<QString, QString>>& texts) {
    std::vector<std::optional<EditRecipe>> decoded(texts.size());
    tbb::parallel_for(size_t(0), texts.size(), [&](size_t i) {
        try {
            decoded[i] = EditRecipe::fromJSON(texts[i].second.toUtf8()).normalized();
        } catch (const std::exception&) {
        }
    });
    QHash<QString, EditRecipe> recipes;
    recipes.reserve(qsizetype(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        if (decoded[i]) recipes.emplace(texts[i].first, std::move(*decoded[i]));
    return recipes;
}

} // namespace

PhotosAndRecipes Catalog::scanFolder(const QString& folder) { return scanEntries(FolderWalk::photoFiles(folder)); }

PhotosAndRecipes Catalog::scanFiles(const QStringList& files) { return scanEntries(FolderWalk::photoFilesAt(files)); }

PhotosAndRecipes Catalog::scanEntries(const std::vector<FolderWalk::FileEntry>& entries) {
    // Which files are new or changed, as the catalog stands now.
    enum class State { removed, unknown, changed, unchanged };
    std::vector<State> states = db_.read([&](Database& db) {
        const QSet<QString> removed = removedFiles(db);
        std::vector<State> result;
        result.reserve(entries.size());
        for (const FileEntry& entry : entries) {
            if (removed.contains(entry.path)) {
                result.push_back(State::removed);
            } else {
                // Only size and time decide; the whole row is read in the write below.
                std::optional<Photo> row;
                db.forEachRow(QStringLiteral("SELECT fileSize, modifiedAt FROM photo WHERE path = ?"), {entry.path},
                              [&](const Row& found) {
                                  row.emplace();
                                  row->fileSize = found.integer(0);
                                  row->modifiedAt = found.date(1);
                              });
                result.push_back(!row ? State::unknown : hasChanged(*row, entry) ? State::changed : State::unchanged);
            }
        }
        return result;
    });

    // Read the files' metadata and XMP marks in parallel, outside the queue.
    std::vector<FileFacts> facts(entries.size());
    tbb::parallel_for(size_t(0), entries.size(), [&](size_t i) {
        if (states[i] == State::unknown) {
            facts[i].metadata = PhotoMetadata::read(entries[i].path);
            facts[i].marks = XMPSidecar::readMarks(entries[i].path);
        } else if (states[i] == State::changed) {
            facts[i].metadata = PhotoMetadata::read(entries[i].path);
        }
    });

    // One write brings the rows up to date. The catalog may have changed since the read above; each
    // entry is decided again here, and a file whose facts were not read in advance is read now.
    PhotosAndRecipes result;
    std::vector<std::pair<QString, QString>> recipeTexts; // photo id, stored JSON
    db_.write([&](Database& db) {
        const QSet<QString> removed = removedFiles(db);
        for (size_t i = 0; i < entries.size(); ++i) {
            const FileEntry& entry = entries[i];
            if (removed.contains(entry.path)) continue;
            FileFacts& known = facts[i];
            std::optional<Photo> photo = PhotoRows::fetchByPath(db, entry.path);
            if (!photo) {
                if (!known.metadata) known.metadata = PhotoMetadata::read(entry.path);
                if (!known.marks) known.marks = XMPSidecar::readMarks(entry.path);
                photo = newPhoto(entry, *known.metadata, *known.marks);
                PhotoRows::insert(db, *photo);
            } else if (hasChanged(*photo, entry)) {
                if (!known.metadata) known.metadata = PhotoMetadata::read(entry.path);
                refresh(*photo, entry, *known.metadata);
                PhotoRows::update(db, *photo);
            }
            if (auto json = storedRecipe(db, photo->id)) recipeTexts.emplace_back(photo->id, std::move(*json));
            result.photos.append(std::move(*photo));
        }
    });

    // The virtual copies of the files found, in a separate read.
    db_.read([&](Database& db) {
        QSet<QString> paths;
        paths.reserve(result.photos.size());
        for (const Photo& photo : std::as_const(result.photos)) paths.insert(photo.path);
        const QList<Photo> copies = PhotoRows::fetch(db, QStringLiteral("SELECT * FROM photo WHERE instr(path, ?) > 0"),
                                                     {Photo::virtualCopyMarker});
        for (const Photo& copy : copies) {
            if (!paths.contains(basePath(copy.path))) continue;
            if (auto json = storedRecipe(db, copy.id)) recipeTexts.emplace_back(copy.id, std::move(*json));
            result.photos.append(copy);
        }
    });

    result.recipes = decodeRecipes(recipeTexts);
    PhotoOrder::sortByDateNameAndPath(result.photos);
    return result;
}

} // namespace lumivale
