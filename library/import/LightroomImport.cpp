// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/parallel_for.h>

#include "import/LightroomImport.h"

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "render/PhotoSource.h"
#include "support/DiskPathFinder.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>

namespace lumivale {

namespace {

// Photos written per transaction: few enough that other catalog work waits briefly, many enough that an
// import does not pay a commit per photo.
constexpr qsizetype writeBatch = 250;

// What one photo receives.
struct Change {
    Photo photo; // with its new marks and keywords
    bool marks = false;
    bool keywords = false;
    bool kept = false;          // had a recipe: left as it is
    std::optional<QString> recipe; // the stored form of a recipe made from the settings (not the default)
    std::int64_t schemaVersion = 1;
    QStringList unsupported;
};

Change changeFor(const Photo& photo, const LightroomEdit& edit, bool hasRecipe) {
    Change change;
    change.photo = photo;
    Photo& p = change.photo;
    if (p.rating == 0 && edit.rating && *edit.rating > 0) {
        p.rating = *edit.rating;
        change.marks = true;
    }
    if (p.flag == 0 && edit.flag) {
        p.flag = *edit.flag;
        change.marks = true;
    }
    if (!p.colorLabel && edit.label) {
        p.colorLabel = edit.label;
        change.marks = true;
    }
    const QStringList current = p.keywordList();
    QSet<QString> seen(current.cbegin(), current.cend());
    QStringList added; // each keyword once, however often the source repeats it
    for (const QString& keyword : edit.keywords)
        if (!seen.contains(keyword)) {
            seen.insert(keyword);
            added.append(keyword);
        }
    if (!added.isEmpty()) {
        p.keywords = (current + added).join(QStringLiteral(", "));
        change.keywords = true;
    }
    // An exported file's settings are already in its pixels: applying them would apply them twice.
    if (!edit.hasEdit() || LightroomXMP::isTrue(QStringLiteral("AlreadyApplied"), edit.settings)) return change;
    // A photo kept as it is opens no RAW file: its as-shot white balance would serve nothing.
    LightroomXMP::AsShotLookup asShot;
    bool noAsShot = false; // needed, but the RAW would not give it
    if (photo.isRaw && !hasRecipe)
        asShot = [&photo, &noAsShot] {
            auto shot = asShotWhiteBalance(photo);
            noAsShot = !shot;
            return shot;
        };
    QStringList unheld;
    const EditRecipe recipe = LightroomXMP::recipe(edit.settings, asShot, &unheld);
    if (hasRecipe) {
        change.kept = !LightroomXMP::isUntouched(recipe);
        return change;
    }
    if (!LightroomXMP::isUntouched(recipe)) {
        change.recipe = Catalog::storedRecipeJSON(recipe); // encoded here, outside the write
        change.schemaVersion = recipe.schemaVersion;
    }
    change.unsupported = LightroomXMP::unsupported(edit.settings);
    if (noAsShot) change.unsupported.append(QStringLiteral("custom white balance"));
    // Counted per setting, whatever the value: "Dehaze −15" counts as out-of-range Dehaze.
    for (const QString& value : unheld)
        change.unsupported.append(QStringLiteral("out-of-range ") + value.left(value.lastIndexOf(u' ')));
    return change;
}

// Where a catalog path is here: under the folder that stands for its root (none when the root has none),
// or as written when it lies under no root.
struct Placed {
    std::optional<QString> path;
    std::optional<size_t> root; // the index of its root among the places
};

class RootMapping {
public:
    explicit RootMapping(const std::vector<LightroomRootPlace>& roots) {
        for (size_t i = 0; i < roots.size(); ++i) {
            QString prefix = roots[i].lightroomPath;
            while (prefix.size() > 1 && prefix.endsWith(u'/')) prefix.chop(1);
            if (prefix.isEmpty()) continue;
            roots_.push_back({prefix, roots[i].here ? std::optional(standardizedPath(*roots[i].here)) : std::nullopt, i});
        }
        // The deepest root a path lies in is its own.
        std::stable_sort(roots_.begin(), roots_.end(),
                         [](const Root& a, const Root& b) { return a.prefix.size() > b.prefix.size(); });
    }

    Placed place(const QString& path) const {
        for (const Root& root : roots_) {
            if (!path.startsWith(root.prefix)) continue;
            if (path.size() > root.prefix.size() && path[root.prefix.size()] != u'/' && !root.prefix.endsWith(u'/'))
                continue;
            if (!root.here) return {std::nullopt, root.index};
            const QStringList rest = path.mid(root.prefix.size()).split(u'/', Qt::SkipEmptyParts);
            // A path the catalog writes with ".." could leave the folder that stands for its root.
            if (rest.contains(QLatin1StringView(".")) || rest.contains(QLatin1StringView("..")))
                return {std::nullopt, root.index};
            return {rest.isEmpty() ? *root.here : *root.here + u'/' + rest.join(u'/'), root.index};
        }
        return {path, std::nullopt};
    }

private:
    struct Root {
        QString prefix; // no trailing slash
        std::optional<QString> here;
        size_t index;
    };
    std::vector<Root> roots_;
};

} // namespace

std::optional<LightroomXMP::AsShot> asShotWhiteBalance(const Photo& photo) {
    const auto source = PhotoSource::open(photo.url());
    if (!source || !source->rawFilter()) return std::nullopt;
    return LightroomXMP::AsShot{source->asShotTemperature(), source->asShotTint()};
}

namespace {

// applyLightroomEdits on the library as loaded: no photo is added or removed by it.
void applyEdits(Catalog& catalog, const PhotosAndRecipes& library, const QHash<QString, LightroomEdit>& edits,
                LightroomImportReport& report) {
    std::vector<std::pair<const Photo*, const LightroomEdit*>> matched;
    for (const Photo& photo : library.photos)
        if (const auto found = edits.constFind(photo.path); found != edits.cend()) matched.emplace_back(&photo, &*found);

    // Mapping (and opening RAW files for their as-shot white balance) runs outside the database queue.
    std::vector<Change> changes(matched.size());
    tbb::parallel_for(size_t(0), matched.size(), [&](size_t i) {
        const Photo& photo = *matched[i].first;
        changes[i] = changeFor(photo, *matched[i].second, library.recipes.contains(photo.id));
    });

    for (qsizetype start = 0; start < qsizetype(changes.size()); start += writeBatch) {
        const qsizetype end = std::min(start + writeBatch, qsizetype(changes.size()));
        catalog.db().write([&](Database& db) {
            for (qsizetype i = start; i < end; ++i) {
                const Change& change = changes[size_t(i)];
                if (change.marks) Catalog::saveMarks(db, change.photo);
                if (change.keywords) Catalog::setKeywords(db, change.photo);
                if (change.recipe) Catalog::saveRecipeJSON(db, change.recipe, change.schemaVersion, change.photo.id);
            }
        });
        // Counted once written: a failure in a later batch still throws, and nothing is reported then.
        for (qsizetype i = start; i < end; ++i) {
            const Change& change = changes[size_t(i)];
            ++report.photos;
            report.marks += change.marks;
            report.keywords += change.keywords;
            report.editsKept += change.kept;
            report.editsImported += change.recipe.has_value();
            for (const QString& name : change.unsupported) ++report.unsupported[name];
        }
    }
}

} // namespace

void applyLightroomEdits(Catalog& catalog, const QHash<QString, LightroomEdit>& edits, LightroomImportReport& report) {
    if (!edits.isEmpty()) applyEdits(catalog, catalog.loadPhotos(), edits, report);
}

std::vector<LightroomRootPlace> lightroomRootPlaces(const LightroomCatalog& lightroom, const QString& home,
                                                    const QStringList& mountParents) {
    std::vector<LightroomRootPlace> places;
    places.reserve(size_t(lightroom.roots.size()));
    DiskPathFinder finder;
    for (const QString& root : lightroom.roots) {
        LightroomRootPlace place{root, VolumePaths::localPath(root, home, mountParents)};
        if (place.here) place.here = finder.find(*place.here);
        if (place.here && !QFileInfo(*place.here).isDir()) place.here.reset();
        if (place.here) *place.here = standardizedPath(*place.here);
        places.push_back(std::move(place));
    }
    return places;
}

std::vector<qint64> lightroomRootPhotoCounts(const LightroomCatalog& lightroom,
                                             const std::vector<LightroomRootPlace>& roots) {
    std::vector<LightroomRootPlace> unplaced = roots;
    for (LightroomRootPlace& root : unplaced) root.here.reset(); // only which root is asked: no path is made
    const RootMapping mapping(unplaced);
    std::vector<qint64> counts(roots.size());
    for (const LightroomCatalog::Item& item : lightroom.items)
        if (const auto root = mapping.place(item.path).root) ++counts[*root];
    return counts;
}

qint64 lightroomPhotosFoundIn(const LightroomCatalog& lightroom, const std::vector<LightroomRootPlace>& roots,
                              size_t root, const QString& folder) {
    if (root >= roots.size()) return 0;
    std::vector<LightroomRootPlace> chosen = roots;
    chosen[root].here = folder;
    const RootMapping mapping(chosen);
    DiskPathFinder finder;
    std::atomic<qint64> found = 0;
    tbb::parallel_for(size_t(0), lightroom.items.size(), [&](size_t i) {
        const Placed placed = mapping.place(lightroom.items[i].path);
        if (placed.root == root && placed.path && finder.find(*placed.path)) ++found;
    });
    return found;
}

LightroomImportReport importLightroom(Catalog& catalog, const LightroomCatalog& lightroom,
                                      const std::vector<LightroomRootPlace>& roots) {
    LightroomImportReport report;
    report.virtualCopies = lightroom.virtualCopies;
    const RootMapping mapping(roots);

    DiskPathFinder finder;
    QStringList folders;
    for (const LightroomRootPlace& root : roots)
        if (root.here)
            if (const auto folder = finder.find(standardizedPath(*root.here))) folders.append(*folder);
    for (const QString& folder : topFolders(folders)) {
        catalog.scanFolder(folder);
        catalog.addRoot(folder);
    }

    // Each item's file as it is named on disk, which is how the scan stored it.
    std::vector<Placed> placed(lightroom.items.size());
    std::vector<std::optional<QString>> onDisk(placed.size());
    tbb::parallel_for(size_t(0), placed.size(), [&](size_t i) {
        placed[i] = mapping.place(lightroom.items[i].path);
        if (placed[i].path) onDisk[i] = finder.find(*placed[i].path);
    });
    QHash<QString, LightroomEdit> edits;
    QHash<QString, QString> paths; // catalog path to the path on disk, for the collections
    edits.reserve(qsizetype(placed.size()));
    for (size_t i = 0; i < placed.size(); ++i) {
        if (onDisk[i]) {
            edits.insert(*onDisk[i], lightroom.items[i].edit);
            paths.insert(lightroom.items[i].path, *onDisk[i]);
        } else if (placed[i].root && roots[*placed[i].root].skipped) {
            ++report.skippedFiles;
        } else {
            ++report.missingFiles;
        }
    }
    // One reading of the library serves the edits and the collections.
    const PhotosAndRecipes library = catalog.loadPhotos();
    if (!edits.isEmpty()) applyEdits(catalog, library, edits, report);

    if (lightroom.collections.empty()) return report;
    QHash<QString, QString> photoIDs; // path to id, the first photo of a path
    for (const Photo& photo : library.photos)
        if (!photoIDs.contains(photo.path)) photoIDs.insert(photo.path, photo.id);
    QHash<QString, QString> collectionIDs; // name to id, the first in the library's listing
    for (const PhotoCollection& collection : catalog.collections())
        if (!collectionIDs.contains(collection.name)) collectionIDs.insert(collection.name, collection.id);
    for (const LightroomCatalog::Collection& collection : lightroom.collections) {
        QStringList ids;
        for (const QString& path : collection.paths) {
            const auto local = paths.constFind(path);
            if (local == paths.cend()) continue;
            if (const auto id = photoIDs.constFind(*local); id != photoIDs.cend()) ids.append(*id);
        }
        if (ids.isEmpty()) continue;
        QString id = collectionIDs.value(collection.name);
        if (id.isEmpty()) {
            id = catalog.createCollection(collection.name);
            collectionIDs.insert(collection.name, id);
        }
        catalog.addToCollection(ids, id);
        ++report.collections;
    }
    return report;
}

LightroomImportReport importLightroom(Catalog& catalog, const LightroomCatalog& lightroom) {
    return importLightroom(catalog, lightroom, lightroomRootPlaces(lightroom, QDir::homePath()));
}

LightroomImportReport importXMPSidecars(Catalog& catalog, const std::optional<QString>& folder,
                                        const std::optional<QString>& collection) {
    LightroomImportReport report;
    const QList<Photo> photos = catalog.loadPhotos(folder, collection).photos;
    std::vector<std::optional<LightroomEdit>> read(size_t(photos.size()));
    tbb::parallel_for(size_t(0), read.size(), [&](size_t i) {
        if (const auto packet = LightroomXMP::packet(photos[qsizetype(i)].url())) read[i] = LightroomXMP::parse(*packet);
    });
    QHash<QString, LightroomEdit> edits;
    for (size_t i = 0; i < read.size(); ++i)
        if (read[i]) edits.insert(photos[qsizetype(i)].path, std::move(*read[i]));
    applyLightroomEdits(catalog, edits, report);
    return report;
}

} // namespace lumivale
