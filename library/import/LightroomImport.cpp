// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/parallel_for.h>

#include "import/LightroomImport.h"

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "render/FileKind.h"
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
    bool kept = false;          // had a recipe made here: left as it is
    bool broughtBefore = false; // had the recipe the edit gives: an earlier import brought it
    std::optional<QString> recipe; // the stored form of a recipe made from the settings (not the default)
    std::int64_t schemaVersion = 1;
    QStringList unsupported;
    QStringList unheld;
};

// Whether the stored recipe is the one made from the edit, as storing it would have left it.
bool isStoredAs(const EditRecipe& made, const EditRecipe& stored) {
    try {
        const auto json = Catalog::storedRecipeJSON(made);
        return json && EditRecipe::fromJSON(json->toUtf8()).normalized() == stored;
    } catch (const std::exception&) {
        return false;
    }
}

Change changeFor(const Photo& photo, const LightroomEdit& edit, const EditRecipe* stored) {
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
    // The RAW is opened only when the mapping needs its as-shot white balance.
    LightroomXMP::AsShotLookup asShot;
    bool noAsShot = false; // needed, but the RAW would not give it
    if (photo.isRaw)
        asShot = [&photo, &noAsShot] {
            auto shot = asShotWhiteBalance(photo);
            noAsShot = !shot;
            return shot;
        };
    std::vector<LightroomXMP::Unheld> unheld;
    const EditRecipe recipe = LightroomXMP::recipe(edit.settings, asShot, &unheld);
    if (stored) {
        // A recipe an earlier import made from this very edit is not an edit made here.
        if (!LightroomXMP::isUntouched(recipe)) (isStoredAs(recipe, *stored) ? change.broughtBefore : change.kept) = true;
        return change;
    }
    if (!LightroomXMP::isUntouched(recipe)) {
        change.recipe = Catalog::storedRecipeJSON(recipe); // encoded here, outside the write
        change.schemaVersion = recipe.schemaVersion;
    }
    change.unsupported = LightroomXMP::unsupported(edit.settings);
    if (noAsShot) change.unsupported.append(QStringLiteral("custom white balance"));
    // Counted per setting, whatever the value: "Dehaze −15" counts as negative Dehaze.
    for (const LightroomXMP::Unheld& value : unheld)
        if (!change.unheld.contains(value.setting)) change.unheld.append(value.setting);
    return change;
}

// Where a catalog path may be here, likeliest first: under the folder that stands for its root (nothing
// when the root has none), or as written when it lies under no root. A folder chosen for a root may be
// the folder that holds it (its parent, chosen despite the warning): the root's own name, and the names
// above it, are then tried under the chosen folder too.
struct Placed {
    QStringList paths;
    std::optional<size_t> root; // the index of its root among the places
};

// How many of a root's own names are tried below the folder that stands for it.
constexpr qsizetype parentLevels = 3;

class RootMapping {
public:
    explicit RootMapping(const std::vector<LightroomRootPlace>& roots) {
        for (size_t i = 0; i < roots.size(); ++i) {
            QString prefix = roots[i].lightroomPath;
            while (prefix.size() > 1 && prefix.endsWith(u'/')) prefix.chop(1);
            QStringList names = prefix.split(u'/', Qt::SkipEmptyParts);
            if (names.size() > parentLevels) names = names.mid(names.size() - parentLevels);
            roots_.push_back({prefix, roots[i].here ? std::optional(standardizedPath(*roots[i].here)) : std::nullopt,
                              i, names});
        }
        // The deepest root a path lies in is its own.
        std::stable_sort(roots_.begin(), roots_.end(),
                         [](const Root& a, const Root& b) { return a.prefix.size() > b.prefix.size(); });
    }

    Placed place(const QString& path) const {
        for (const Root& root : roots_) {
            if (!contains(root.prefix, path)) continue;
            if (!root.here) return {{}, root.index};
            const QStringList rest = path.mid(root.prefix.size()).split(u'/', Qt::SkipEmptyParts);
            // A path the catalog writes with ".." could leave the folder that stands for its root.
            if (rest.contains(QLatin1StringView(".")) || rest.contains(QLatin1StringView("..")) ||
                root.names.contains(QLatin1StringView(".")) || root.names.contains(QLatin1StringView("..")))
                return {{}, root.index};
            Placed placed{{}, root.index};
            const QString base = *root.here == u'/' ? QString() : *root.here;
            for (qsizetype above = 0; above <= root.names.size(); ++above) {
                const QStringList pieces = root.names.mid(root.names.size() - above) + rest;
                placed.paths.append(pieces.isEmpty() ? *root.here : base + u'/' + pieces.join(u'/'));
            }
            return placed;
        }
        return {{path}, std::nullopt};
    }

private:
    struct Root {
        QString prefix; // no trailing slash; empty for a root stored without a path
        std::optional<QString> here;
        size_t index;
        QStringList names; // its last few names, outermost first
    };

    // A root stored with no path holds the paths its folders made: those that are not absolute.
    static bool contains(const QString& prefix, const QString& path) {
        if (prefix.isEmpty()) return !path.isEmpty() && !path.startsWith(u'/') && !path.contains(u':');
        if (!path.startsWith(prefix)) return false;
        return path.size() == prefix.size() || path[prefix.size()] == u'/' || prefix.endsWith(u'/');
    }

    std::vector<Root> roots_;
};

// The first of the places that is on disk, as it is named there.
std::optional<QString> findOnDisk(DiskPathFinder& finder, const Placed& placed) {
    for (const QString& path : placed.paths)
        if (auto found = finder.find(path)) return found;
    return std::nullopt;
}

// What a catalog file the library doesn't open is, for the report.
enum class LeftOut { video, psd, other };

LeftOut leftOutKind(const QString& path) {
    static const QSet<QString> videos{
        QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("avi"),
        QStringLiteral("mts"), QStringLiteral("m2ts"), QStringLiteral("3gp"), QStringLiteral("mkv"),
        QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("wmv"), QStringLiteral("avchd")};
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (videos.contains(suffix)) return LeftOut::video;
    if (suffix == QLatin1StringView("psd") || suffix == QLatin1StringView("psb")) return LeftOut::psd;
    return LeftOut::other;
}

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
        const auto stored = library.recipes.constFind(photo.id);
        changes[i] = changeFor(photo, *matched[i].second, stored == library.recipes.cend() ? nullptr : &*stored);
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
            report.editsBroughtBefore += change.broughtBefore;
            report.editsImported += change.recipe.has_value();
            for (const QString& name : change.unsupported) ++report.unsupported[name];
            for (const QString& name : change.unheld) ++report.unheld[name];
        }
    }
}

} // namespace

void applyLightroomEdits(Catalog& catalog, const QHash<QString, LightroomEdit>& edits, LightroomImportReport& report) {
    if (!edits.isEmpty()) applyEdits(catalog, catalog.loadPhotos(), edits, report);
}

bool isTooWideToOpen(const QString& folder, const QString& home, const QStringList& mountParents) {
    if (!folder.startsWith(u'/')) return false;
    const QString path = standardizedPath(folder);
    // The file system's root and every folder right under it: /usr, /etc, /home, /tmp, /media...
    if (path.count(u'/') <= 1) return true;
    // This user's home, and the folders above it.
    if (!home.isEmpty() && isSameOrInside(standardizedPath(home), path)) return true;
    for (const QString& parent : mountParents) {
        const QString mounts = standardizedPath(parent);
        if (isSameOrInside(mounts, path)) return true; // where every drive is mounted, or above it
        if (isSameOrInside(path, mounts)) return false; // a drive, or a folder on one
    }
    static const QStringList system{
        QStringLiteral("/bin"),  QStringLiteral("/boot"), QStringLiteral("/dev"),   QStringLiteral("/etc"),
        QStringLiteral("/lib"),  QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/proc"), QStringLiteral("/run"),  QStringLiteral("/sbin"),  QStringLiteral("/sys"),
        QStringLiteral("/usr"),  QStringLiteral("/var"),  QStringLiteral("/snap")};
    return std::any_of(system.begin(), system.end(), [&](const QString& s) { return isSameOrInside(path, s); });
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
        place.filesOnly = place.here && isTooWideToOpen(*place.here, home, mountParents);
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
                              size_t root, const QString& folder, qint64* inside) {
    if (root >= roots.size()) return 0;
    std::vector<LightroomRootPlace> chosen = roots;
    chosen[root].here = folder;
    const RootMapping mapping(chosen);
    DiskPathFinder finder;
    std::atomic<qint64> found = 0, below = 0;
    tbb::parallel_for(size_t(0), lightroom.items.size(), [&](size_t i) {
        Placed placed = mapping.place(lightroom.items[i].path);
        if (placed.root != root || placed.paths.isEmpty()) return;
        if (finder.find(placed.paths.takeFirst())) ++found;
        else if (findOnDisk(finder, placed)) ++below;
    });
    if (inside) *inside = below;
    return found;
}

LightroomImportReport importLightroom(Catalog& catalog, const LightroomCatalog& lightroom,
                                      const std::vector<LightroomRootPlace>& roots) {
    LightroomImportReport report;
    report.virtualCopies = lightroom.virtualCopies;
    report.smartCollections = lightroom.smartCollections;
    const RootMapping mapping(roots);

    // Each item's file as it is named on disk.
    DiskPathFinder finder;
    std::vector<Placed> placed(lightroom.items.size());
    std::vector<std::optional<QString>> onDisk(placed.size());
    tbb::parallel_for(size_t(0), placed.size(), [&](size_t i) {
        placed[i] = mapping.place(lightroom.items[i].path);
        onDisk[i] = findOnDisk(finder, placed[i]);
    });

    // Folders are opened whole; a folder too wide for that (the whole disk, a home folder) gives only the
    // catalog's own files in it.
    QStringList folders;
    for (const LightroomRootPlace& root : roots)
        if (root.here && !root.filesOnly)
            if (const auto folder = finder.find(standardizedPath(*root.here))) folders.append(*folder);
    folders = topFolders(folders);
    for (const QString& folder : std::as_const(folders)) {
        catalog.scanFolder(folder);
        catalog.addRoot(folder);
    }
    QStringList files;
    for (size_t i = 0; i < placed.size(); ++i)
        if (onDisk[i] && placed[i].root && roots[*placed[i].root].filesOnly &&
            std::none_of(folders.cbegin(), folders.cend(), [&](const QString& f) { return isSameOrInside(*onDisk[i], f); }))
            files.append(*onDisk[i]);
    if (!files.isEmpty()) catalog.scanFiles(files);

    QHash<QString, LightroomEdit> edits;
    QHash<QString, QString> paths; // catalog path to the path on disk, for the collections
    QSet<QString> unreadable;      // paths on disk of items whose develop text couldn't be read
    edits.reserve(qsizetype(placed.size()));
    for (size_t i = 0; i < placed.size(); ++i) {
        if (onDisk[i]) {
            edits.insert(*onDisk[i], lightroom.items[i].edit);
            paths.insert(lightroom.items[i].path, *onDisk[i]);
            if (lightroom.items[i].settingsUnreadable) unreadable.insert(*onDisk[i]);
        } else if (placed[i].root && roots[*placed[i].root].skipped) {
            ++report.skippedFiles;
        } else {
            ++report.missingFiles;
        }
    }
    // One reading of the library serves the edits and the collections.
    const PhotosAndRecipes library = catalog.loadPhotos();
    if (!edits.isEmpty()) applyEdits(catalog, library, edits, report);

    // Files on disk that the library didn't take (videos, layered files) are named, not passed over.
    QSet<QString> inLibrary;
    inLibrary.reserve(library.photos.size());
    for (const Photo& photo : library.photos) inLibrary.insert(photo.path);
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        if (inLibrary.contains(it.key())) {
            report.unreadableEdits += unreadable.contains(it.key());
            continue;
        }
        // A photo file not in the library was removed from it, or is hidden: not one it doesn't open.
        if (fileKindOf(it.key())) continue;
        switch (leftOutKind(it.key())) {
        case LeftOut::video: ++report.videos; break;
        case LeftOut::psd: ++report.psds; break;
        case LeftOut::other: ++report.otherFiles; break;
        }
    }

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
