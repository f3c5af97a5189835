// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/parallel_for.h>

#include "catalog/StoredHistory.h"

#include "catalog/Catalog.h"
#include "recipe/RecipeJSON.h"

#include <algorithm>

namespace lumivale::StoredHistory {

std::optional<QString> text(const std::vector<EditRecipe>& recipes, int limit) {
    // A negative limit counts as 0. With 5 recipes and limit 3, keep is 3 and the list is written
    // from index 2, dropping the two oldest.
    const size_t keep = std::min(recipes.size(), size_t(std::max(limit, 0)));
    if (keep == 0) return std::nullopt;
    return QString::fromUtf8(RecipeJSON::listText(recipes, recipes.size() - keep));
}

void save(Database& db, const std::optional<QString>& json, const QString& photoID) {
    if (!json) {
        db.execute(QStringLiteral("DELETE FROM history WHERE photoID = ?"), {photoID});
        return;
    }
    // Relies on photoID being unique in history: a second save then replaces the text instead of
    // adding a row.
    db.execute(QStringLiteral("INSERT INTO history (photoID, json) VALUES (?, ?) ON CONFLICT(photoID) DO UPDATE "
                              "SET json = excluded.json"),
               {photoID, *json});
}

QHash<QString, std::vector<EditRecipe>> loadMany(Catalog& catalog, const QStringList& photoIDs) {
    struct Stored {
        QString id;
        QByteArray json;
        std::optional<std::vector<EditRecipe>> recipes;
    };
    std::vector<Stored> stored;
    catalog.db().read([&](Database& db) {
        // The SQL text is the same for each photo, so it is prepared once and only rebound. An ID
        // listed twice is read twice, and its later insert below replaces the earlier.
        for (const QString& id : photoIDs)
            db.forEachRow(QStringLiteral("SELECT json FROM history WHERE photoID = ?"), {id}, [&](const Row& row) {
                if (!row.isNull(0)) stored.push_back({id, row.utf8(0).toByteArray(), std::nullopt});
            });
    });
    // Runs after the read has ended. Each task touches only its own element and the vector no
    // longer grows, so no lock is needed.
    tbb::parallel_for(size_t(0), stored.size(), [&](size_t i) {
        try {
            stored[i].recipes = RecipeJSON::decodeList(stored[i].json);
        } catch (const std::exception&) {
        }
        stored[i].json = QByteArray(); // the text is done with: free it on the thread that decoded it
    });
    QHash<QString, std::vector<EditRecipe>> histories;
    histories.reserve(qsizetype(stored.size()));
    // Entries whose decoding threw still have no recipes and are dropped here.
    for (Stored& each : stored)
        if (each.recipes) histories.insert(each.id, std::move(*each.recipes));
    return histories;
}

} // namespace lumivale::StoredHistory
