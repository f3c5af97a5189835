// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/concurrent_queue.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "catalog/PhotoOrder.h"
#include "catalog/PhotoRows.h"
#include "catalog/TableParts.h"
#include "recipe/RecipeJSON.h"
#include "support/Uuid.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivale {

namespace {

QDateTime now() { return QDateTime::currentDateTimeUtc(); }

const QString upsertRecipeSql = QStringLiteral(
    "INSERT INTO recipe (photoID, json, schemaVersion, updatedAt) VALUES (?, ?, ?, ?)\n"
    "ON CONFLICT(photoID) DO UPDATE SET\n"
    "    json = excluded.json, schemaVersion = excluded.schemaVersion, updatedAt = excluded.updatedAt");

// The recipe as it is stored, or none for the untouched recipe, which is stored as no row. Encoding
// happens before any write, so a recipe that cannot be written changes nothing.
// The last `limit` recipes without their snapshots as one compact JSON array; none when nothing is kept.
std::optional<QByteArray> historyJSON(const std::vector<EditRecipe>& recipes, int limit) {
    const size_t keep = std::min(recipes.size(), size_t(std::max(limit, 0)));
    if (keep == 0) return std::nullopt;
    return RecipeJSON::listText(recipes, recipes.size() - keep);
}

void storeHistory(Database& db, const std::optional<QByteArray>& json, const QString& photoID) {
    if (!json) {
        db.execute(QStringLiteral("DELETE FROM history WHERE photoID = ?"), {photoID});
        return;
    }
    // The UTF-8 bytes go in as they are (no round trip through UTF-16) and are stored as text.
    db.execute(QStringLiteral("INSERT INTO history (photoID, json) VALUES (?, CAST(? AS TEXT)) "
                              "ON CONFLICT(photoID) DO UPDATE SET json = excluded.json"),
               {photoID, *json});
}

std::optional<QString> storedForm(const EditRecipe& recipe) {
    if (recipe.isDefault()) return std::nullopt;
    return QString::fromUtf8(recipe.jsonData());
}

void storeRecipe(Database& db, const std::optional<QString>& json, std::int64_t schemaVersion, const QString& photoID) {
    if (!json) {
        db.execute(QStringLiteral("DELETE FROM recipe WHERE photoID = ?"), {photoID});
        return;
    }
    db.execute(upsertRecipeSql, {photoID, *json, schemaVersion, now()});
}

// The rows whose path is the file itself or one of its virtual copies ("<file>#copy-..."). The range
// over the unique path index finds the same rows as a test of every path, without reading the table.
const QString fileAndCopiesSql =
    QStringLiteral("SELECT id, path FROM photo WHERE path = ? OR (path >= ? AND path < ?)");

// Connections reading the library's tables at once when the whole library loads, one per core up to this.
constexpr int maxConnections = 8;

// Recipes are copied out of SQLite in runs, and each full run is decoded on a worker thread while the rows
// go on; a decoded run's memory is handed on to a later run, as fresh memory is slow to fault in.
class RecipeDecoding {
public:
    RecipeDecoding() = default;
    RecipeDecoding(const RecipeDecoding&) = delete;
    RecipeDecoding& operator=(const RecipeDecoding&) = delete;
    ~RecipeDecoding() { tasks_.wait(); } // the workers refer to the runs

    // On the thread that steps the rows: a row of photo id and stored JSON; a row that holds no recipe is
    // skipped.
    void take(const Row& row) {
        if (row.isNull(0) || row.isNull(1)) return;
        if (runs_.empty() || runs_.back().ends.size() == 2 * recipesPerRun) {
            if (!runs_.empty()) dispatch(runs_.back());
            Run& run = runs_.emplace_back();
            if (!spare_.try_pop(run.bytes)) run.bytes = std::make_unique<QByteArray>();
            run.ends.reserve(2 * recipesPerRun);
        }
        Run& run = runs_.back();
        run.bytes->append(row.utf8(0));
        run.ends.push_back(run.bytes->size());
        run.bytes->append(row.utf8(1));
        run.ends.push_back(run.bytes->size());
    }

    // Every row is taken: the last run is decoded too.
    void close() {
        if (!runs_.empty()) dispatch(runs_.back());
    }

    // The readable recipes by photo id, once all are decoded.
    QHash<QString, EditRecipe> recipes() {
        tasks_.wait();
        return std::move(recipes_);
    }

private:
    static constexpr size_t recipesPerRun = 256;

    struct Run {
        std::unique_ptr<QByteArray> bytes; // ids and JSON texts back to back, until decoded
        std::vector<qsizetype> ends;       // where each id, then its JSON text, ends in bytes
    };

    void dispatch(Run& run) {
        tasks_.run([&run, this] {
            const QByteArray& bytes = *run.bytes;
            std::vector<std::pair<QString, EditRecipe>> decoded;
            decoded.reserve(run.ends.size() / 2);
            qsizetype start = 0;
            for (size_t i = 0; i < run.ends.size(); i += 2) {
                const QByteArrayView id = QByteArrayView(bytes).sliced(start, run.ends[i] - start);
                try {
                    decoded.emplace_back(QString::fromUtf8(id), EditRecipe::fromJSON(QByteArray::fromRawData(
                                                                    bytes.constData() + run.ends[i],
                                                                    run.ends[i + 1] - run.ends[i])));
                } catch (const std::exception&) {
                }
                start = run.ends[i + 1];
            }
            {
                // Filled as runs finish, while the photo rows are still being read, rather than after.
                const std::lock_guard lock(recipesMutex_);
                for (auto& [id, recipe] : decoded) recipes_.emplace(std::move(id), std::move(recipe));
            }
            run.bytes->resize(0); // keeps its memory
            spare_.push(std::move(run.bytes));
        });
    }

    std::deque<Run> runs_; // kept until the recipes are taken
    std::mutex recipesMutex_;
    QHash<QString, EditRecipe> recipes_;
    tbb::concurrent_queue<std::unique_ptr<QByteArray>> spare_;
    tbb::task_group tasks_;
};

const QString recipeBoundsSql =
    QStringLiteral("SELECT (SELECT min(rowid) FROM recipe), (SELECT max(rowid) FROM recipe)");
const QString recipesOfPartSql =
    QStringLiteral("SELECT recipe.photoID, recipe.json FROM recipe JOIN photo ON "
                   "photo.id = recipe.photoID WHERE recipe.rowid BETWEEN ? AND ?");

// The readable recipes of the whole library, in runs of the recipe table: each run is read on one of the
// connections (which all see one state) while the others read theirs, and decoded as it is read.
std::vector<std::vector<std::pair<QString, EditRecipe>>>
decodeAllRecipes(std::span<Database* const> connections) {
    std::optional<qint64> first, last;
    connections.front()->forEachRow(recipeBoundsSql, {}, [&](const Row& row) {
        first = row.optionalInteger(0);
        last = row.optionalInteger(1);
    });
    if (!first || !last) return {};
    const std::vector<TableParts::Part> parts = TableParts::covering(*first, *last, connections.size());
    std::vector<std::vector<std::pair<QString, EditRecipe>>> decoded(parts.size());
    std::vector<std::exception_ptr> errors(parts.size());
    TableParts::forEach(connections, parts.size(), [&](Database& connection, size_t i) {
        try {
            connection.forEachRow(recipesOfPartSql, {parts[i].first, parts[i].last}, [&](const Row& row) {
                if (row.isNull(0) || row.isNull(1)) return;
                const QByteArrayView json = row.utf8(1);
                try {
                    decoded[i].emplace_back(
                        QString::fromUtf8(row.utf8(0)),
                        EditRecipe::fromJSON(QByteArray::fromRawData(json.data(), json.size())));
                } catch (const std::exception&) {
                }
            });
        } catch (...) {
            errors[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    return decoded;
}

} // namespace

PhotosAndRecipes Catalog::loadPhotos(const std::optional<QString>& folder, const std::optional<QString>& collection) {
    RecipeDecoding decoding;
    const std::function<void(const Row&)> takeRecipe = [&](const Row& row) { decoding.take(row); };
    PhotosAndRecipes result;
    bool inParts = false;
    db_.read([&](Database& db) {
        // The whole library is read in parts on several connections that see this read's state; they must
        // be opened before its first statement.
        std::vector<std::unique_ptr<Database>> readers;
        if (!collection && !folder)
            readers = db.openSnapshotReaders(std::min(tbb::this_task_arena::max_concurrency(), maxConnections) - 1);
        inParts = !readers.empty();
        if (inParts) {
            std::vector<Database*> connections{&db};
            for (const auto& reader : readers) connections.push_back(reader.get());
            auto decoded = decodeAllRecipes(connections);
            // The table of recipes is filled while the photo rows are read.
            tbb::task_group filling;
            filling.run([&] {
                size_t count = 0;
                for (const auto& part : decoded) count += part.size();
                result.recipes.reserve(qsizetype(count));
                for (auto& part : decoded)
                    for (auto& [id, recipe] : part)
                        result.recipes.emplace(std::move(id), std::move(recipe));
            });
            try {
                result.photos = PhotoRows::fetchAll(db, readers);
            } catch (...) {
                filling.wait();
                throw;
            }
            filling.wait();
            return;
        }
        // The scope's recipes come first, so that they are decoded on worker threads while the photo rows
        // are read.
        const QString recipesOfPhotos = QStringLiteral(
            "SELECT recipe.photoID, recipe.json FROM recipe JOIN photo ON photo.id = recipe.photoID");
        QStringList folders;
        if (collection) {
            db.forEachRow(recipesOfPhotos + QStringLiteral(" JOIN collectionPhoto ON collectionPhoto.photoID"
                                                           " = photo.id WHERE collectionPhoto.collectionID = ?"),
                          {*collection}, takeRecipe);
        } else if (folder) {
            folders = foldersUnder(db, *folder);
            for (const QString& each : std::as_const(folders))
                db.forEachRow(recipesOfPhotos + QStringLiteral(" WHERE photo.folder = ?"), {each}, takeRecipe);
        } else {
            db.forEachRow(recipesOfPhotos, {}, takeRecipe);
        }
        decoding.close();

        if (collection) {
            result.photos = PhotoRows::fetch(db,
                                             QStringLiteral("SELECT photo.* FROM photo JOIN collectionPhoto ON "
                                                            "collectionPhoto.photoID = photo.id\n"
                                                            "WHERE collectionPhoto.collectionID = ?"),
                                             {*collection});
        } else if (folder) {
            for (const QString& each : std::as_const(folders))
                result.photos.append(
                    PhotoRows::fetch(db, QStringLiteral("SELECT * FROM photo WHERE folder = ?"), {each}));
        } else {
            result.photos = PhotoRows::fetchAll(db, readers);
        }
    });
    PhotoOrder::sortByDateAndName(result.photos);
    if (!inParts) result.recipes = decoding.recipes();
    return result;
}

void Catalog::saveRecipe(const EditRecipe& recipe, const QString& photoID) {
    const std::optional<QString> json = storedForm(recipe);
    db_.write([&](Database& db) { storeRecipe(db, json, recipe.schemaVersion, photoID); });
}

std::optional<EditRecipe> Catalog::loadRecipe(const QString& photoID) {
    const std::optional<QString> json = db_.read([&](Database& db) {
        return db.fetchOneText(QStringLiteral("SELECT json FROM recipe WHERE photoID = ?"), {photoID});
    });
    if (!json) return std::nullopt;
    return EditRecipe::fromJSON(json->toUtf8());
}

void Catalog::saveHistory(const std::vector<EditRecipe>& recipes, const QString& photoID, int limit) {
    const std::optional<QByteArray> json = historyJSON(recipes, limit); // encoded outside the queue
    db_.write([&](Database& db) { storeHistory(db, json, photoID); });
}

void Catalog::saveHistory(Database& db, const std::vector<EditRecipe>& recipes, const QString& photoID, int limit) {
    storeHistory(db, historyJSON(recipes, limit), photoID);
}

std::vector<EditRecipe> Catalog::loadHistory(const QString& photoID) {
    try {
        const std::optional<QString> json = db_.read([&](Database& db) {
            return db.fetchOneText(QStringLiteral("SELECT json FROM history WHERE photoID = ?"), {photoID});
        });
        if (!json) return {};
        return RecipeJSON::decodeList(json->toUtf8());
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<QByteArray> Catalog::loadHistoryJSON(const QString& photoID) {
    return db_.read([&](Database& db) {
        std::optional<QByteArray> json;
        bool first = true;
        db.forEachRow(QStringLiteral("SELECT json FROM history WHERE photoID = ?"), {photoID}, [&](const Row& row) {
            if (first && !row.isNull(0)) json = row.utf8(0).toByteArray();
            first = false;
        });
        return json;
    });
}

QHash<QString, QByteArray> Catalog::loadHistoriesJSON(const QSet<QString>& photoIDs) {
    return db_.read([&](Database& db) {
        // Which photos have one first, from the key alone: most of a large selection usually has none.
        QStringList present;
        db.forEachRow(QStringLiteral("SELECT photoID FROM history"), {}, [&](const Row& row) {
            const QString id = row.text(0);
            if (photoIDs.contains(id)) present.append(id);
        });
        QHash<QString, QByteArray> histories;
        histories.reserve(present.size());
        for (const QString& id : std::as_const(present))
            db.forEachRow(QStringLiteral("SELECT json FROM history WHERE photoID = ?"), {id}, [&](const Row& row) {
                if (!row.isNull(0)) histories.insert(id, row.utf8(0).toByteArray());
            });
        return histories;
    });
}

void Catalog::saveHistoryJSON(const std::optional<QByteArray>& json, const QString& photoID) {
    db_.write([&](Database& db) { storeHistory(db, json, photoID); });
}

void Catalog::saveHistoryJSON(Database& db, const std::optional<QByteArray>& json, const QString& photoID) {
    storeHistory(db, json, photoID);
}

void Catalog::saveMarks(const QList<Photo>& photos) {
    db_.write([&](Database& db) {
        for (const Photo& photo : photos) saveMarks(db, photo);
    });
}

void Catalog::setKeywords(const QList<Photo>& photos) {
    db_.write([&](Database& db) {
        for (const Photo& photo : photos) setKeywords(db, photo);
    });
}

void Catalog::saveMarks(Database& db, const Photo& photo) {
    db.execute(QStringLiteral("UPDATE photo SET rating = ?, flag = ?, colorLabel = ? WHERE id = ?"),
               {photo.rating, photo.flag, photo.colorLabel, photo.id});
}

void Catalog::setKeywords(Database& db, const Photo& photo) {
    db.execute(QStringLiteral("UPDATE photo SET keywords = ? WHERE id = ?"), {photo.keywords, photo.id});
}

void Catalog::saveRecipe(Database& db, const EditRecipe& recipe, const QString& photoID) {
    storeRecipe(db, storedForm(recipe), recipe.schemaVersion, photoID);
}

std::optional<QString> Catalog::storedRecipeJSON(const EditRecipe& recipe) { return storedForm(recipe); }

void Catalog::saveRecipeJSON(Database& db, const std::optional<QString>& json, std::int64_t schemaVersion,
                             const QString& photoID) {
    storeRecipe(db, json, schemaVersion, photoID);
}

void Catalog::saveAnalysis(const QList<Photo>& photos) {
    db_.write([&](Database& db) {
        for (const Photo& photo : photos)
            db.execute(QStringLiteral("UPDATE photo SET autoKeywords = ?, sharpness = ?, faces = ?, faceQuality = ?, "
                                      "eyesClosed = ?, featurePrint = ?, analyzed = ? WHERE id = ?"),
                       {photo.autoKeywords, photo.sharpness, photo.faces, photo.faceQuality, photo.eyesClosed,
                        photo.featurePrint, photo.analyzed, photo.id});
    });
}

void Catalog::setLocation(const QList<Photo>& photos) {
    db_.write([&](Database& db) {
        for (const Photo& photo : photos)
            db.execute(QStringLiteral("UPDATE photo SET latitude = ?, longitude = ?, gpsChecked = ? WHERE id = ?"),
                       {photo.latitude, photo.longitude, photo.gpsChecked, photo.id});
    });
}

Photo Catalog::makeVirtualCopy(const Photo& photo, const EditRecipe& recipe) {
    const Photo copy = virtualCopyRow(photo);
    const std::optional<QString> json = storedForm(recipe);
    db_.write([&](Database& db) { insertPhoto(db, copy); });
    db_.write([&](Database& db) { storeRecipe(db, json, recipe.schemaVersion, copy.id); });
    return copy;
}

Photo Catalog::virtualCopyRow(const Photo& photo) {
    Photo copy = photo;
    copy.id = newUuid();
    copy.path = basePath(photo.path) + Photo::virtualCopyMarker + copy.id.left(8);
    copy.addedAt = now();
    return copy;
}

void Catalog::insertVirtualCopies(const std::vector<VirtualCopy>& copies) {
    // The recipes' texts first, outside the write; a recipe that cannot be encoded leaves its copy without
    // one (its row stays, as when storing the recipe fails).
    std::vector<std::optional<QString>> json;
    json.reserve(copies.size());
    for (const VirtualCopy& copy : copies) {
        try {
            json.push_back(copy.recipe ? storedForm(*copy.recipe) : std::nullopt);
        } catch (const std::exception&) {
            json.push_back(std::nullopt);
        }
    }
    db_.write([&](Database& db) {
        for (size_t i = 0; i < copies.size(); ++i) {
            insertPhoto(db, copies[i].row);
            if (json[i]) storeRecipe(db, json[i], copies[i].recipe->schemaVersion, copies[i].row.id);
        }
    });
}

void Catalog::deleteVirtualCopy(const Photo& photo) {
    if (!photo.isVirtualCopy()) return;
    db_.write([&](Database& db) { db.execute(QStringLiteral("DELETE FROM photo WHERE id = ?"), {photo.id}); });
}

QSet<QString> Catalog::forget(const QList<Photo>& photos) {
    return db_.write([&](Database& db) {
        QSet<QString> deleted;
        for (const Photo& photo : photos) {
            if (photo.isVirtualCopy()) {
                db.execute(QStringLiteral("DELETE FROM photo WHERE id = ?"), {photo.id});
                deleted.insert(photo.id);
                continue;
            }
            const QString base = photo.path;
            const QString copies = base + Photo::virtualCopyMarker;
            const QString pastCopies = base + QStringLiteral("#copy."); // "." follows "-"
            QStringList ids;
            db.forEachRow(fileAndCopiesSql, {base, copies, pastCopies}, [&](const Row& row) {
                const QString path = row.text(1);
                if (path == base || path.startsWith(copies)) ids.append(row.text(0));
            });
            for (const QString& id : std::as_const(ids)) {
                db.execute(QStringLiteral("DELETE FROM photo WHERE id = ?"), {id});
                deleted.insert(id);
            }
            db.execute(QStringLiteral("INSERT OR REPLACE INTO removedFile (path, removedAt) VALUES (?, ?)"),
                       {standardizedPath(base), now()});
        }
        return deleted;
    });
}

void Catalog::clearRemovedFiles(const std::optional<QString>& folder) {
    db_.write([&](Database& db) {
        if (!folder) {
            db.execute(QStringLiteral("DELETE FROM removedFile"));
            return;
        }
        for (const QString& path : db.fetchTexts(QStringLiteral("SELECT path FROM removedFile")))
            if (isSameOrInside(path, *folder))
                db.execute(QStringLiteral("DELETE FROM removedFile WHERE path = ?"), {path});
    });
}

void Catalog::clearRemovedFile(const QString& file) {
    const QString path = standardizedPath(file);
    db_.write([&](Database& db) { db.execute(QStringLiteral("DELETE FROM removedFile WHERE path = ?"), {path}); });
}

qint64 Catalog::removedCount() {
    return db_.read([](Database& db) {
        return db.fetchOneInteger(QStringLiteral("SELECT COUNT(*) FROM removedFile")).value_or(0);
    });
}

} // namespace lumivale
