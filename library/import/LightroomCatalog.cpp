// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "import/LightroomCatalog.h"

#include "catalog/FolderPaths.h"
#include "db/DatabaseError.h"
#include "db/DatabaseQueue.h"
#include "import/LightroomCatalogError.h"
#include "import/LightroomLua.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <map>

namespace lumivale {

namespace {

const QString rootsQuery = QStringLiteral("SELECT absolutePath FROM AgLibraryRootFolder");
const QString imagesQuery = QStringLiteral(
    "SELECT i.id_local AS id, i.rating AS rating, i.pick AS pick, i.colorLabels AS label, i.masterImage AS master,\n"
    "       r.absolutePath AS root, f.pathFromRoot AS sub, file.idx_filename AS name\n"
    "FROM Adobe_images i\n"
    "JOIN AgLibraryFile file ON file.id_local = i.rootFile\n"
    "JOIN AgLibraryFolder f ON f.id_local = file.folder\n"
    "JOIN AgLibraryRootFolder r ON r.id_local = f.rootFolder");
const QString developQuery = QStringLiteral("SELECT image, text FROM Adobe_imageDevelopSettings");
const QString keywordsQuery = QStringLiteral(
    "SELECT ki.image AS image, k.name AS name FROM AgLibraryKeywordImage ki\n"
    "JOIN AgLibraryKeyword k ON k.id_local = ki.tag WHERE k.name IS NOT NULL");
// Plain collections, collection sets and smart collections alike: which is which, and the sets they lie
// in, are sorted out here.
const QString collectionsQuery =
    QStringLiteral("SELECT id_local AS id, name, creationId AS kind%1 FROM AgLibraryCollection");
const QString membersQuery = QStringLiteral("SELECT collection, image FROM AgLibraryCollectionImage");
const QString plainCollection = QStringLiteral("com.adobe.ag.library.collection");
const QString smartCollection = QStringLiteral("com.adobe.ag.library.smart_collection");

// Every table and column the queries read, checked before any of them runs.
const struct {
    const char* table;
    std::initializer_list<const char*> columns;
} schema[] = {
    {"AgLibraryRootFolder", {"id_local", "absolutePath"}},
    {"Adobe_images", {"id_local", "rating", "pick", "colorLabels", "masterImage", "rootFile"}},
    {"AgLibraryFile", {"id_local", "folder", "idx_filename"}},
    {"AgLibraryFolder", {"id_local", "pathFromRoot", "rootFolder"}},
    {"Adobe_imageDevelopSettings", {"image", "text"}},
    {"AgLibraryKeywordImage", {"image", "tag"}},
    {"AgLibraryKeyword", {"id_local", "name"}},
    {"AgLibraryCollectionImage", {"collection", "image"}},
    {"AgLibraryCollection", {"id_local", "name", "creationId"}},
};

const QString notACatalog = QStringLiteral("That isn't a Lightroom Classic catalog, or it is damaged.");

bool hasColumn(Database& db, const char* table, const char* column) {
    return db.fetchTexts(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {QString::fromLatin1(table)})
        .contains(QLatin1StringView(column), Qt::CaseInsensitive);
}

// Refuses, before anything is read, a database that lacks what the queries read.
void checkSchema(Database& db) {
    QStringList missing;
    int tablesMissing = 0;
    for (const auto& [table, columns] : schema) {
        const QStringList present =
            db.fetchTexts(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {QString::fromLatin1(table)});
        if (present.isEmpty()) {
            missing.append(QString::fromLatin1(table));
            ++tablesMissing;
            continue;
        }
        for (const char* column : columns)
            if (!present.contains(QLatin1StringView(column), Qt::CaseInsensitive))
                missing.append(QString::fromLatin1(table) + u'.' + QString::fromLatin1(column));
    }
    if (missing.isEmpty()) return;
    if (tablesMissing == int(std::size(schema)))
        throw LightroomCatalogError(notACatalog, QStringLiteral("It holds none of a catalog's tables."));
    throw LightroomCatalogError(notACatalog, QStringLiteral("It lacks what a catalog holds: ") +
                                                 missing.join(QStringLiteral(", ")) + QStringLiteral("."));
}

// Lightroom names its quick collection in lower case.
QString collectionName(const QString& name) {
    return name == QLatin1StringView("quick collection") ? QStringLiteral("Quick Collection") : name;
}

// Develop settings are parsed in parallel, this many texts at a time, as their rows are read.
constexpr size_t developBatch = 512;

bool hasDotPieces(const QString& path) {
    for (const QStringView piece : QStringView(path).split(u'/'))
        if (piece == u"." || piece == u"..") return true;
    return false;
}

// The library's form of a catalog path. A path that is not absolute (another system's) stays as written:
// resolving it against our current folder would make it name something else. So does one with "." or ".."
// pieces: tidied, "/Users/x/../../etc" would become "/etc" and pass for a folder the catalog never named;
// as written it is refused where catalog paths are placed here.
QString localPath(const QString& text) {
    if (!text.startsWith(u'/') || hasDotPieces(text)) return text;
    return standardizedPath(text);
}

// An image's path, root + folder + file name: tidied like its root, and kept as written, to be refused in
// turn, when its root is or when the folder's ".." pieces lead out of the root.
QString itemPath(const QString& root, const QString& written) {
    if (!root.startsWith(u'/') || hasDotPieces(root)) return written;
    const QString path = standardizedPath(written);
    return isSameOrInside(path, standardizedPath(root)) ? path : written;
}

std::optional<QString> labelName(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    static const QStringList names{QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green"),
                                   QStringLiteral("blue"), QStringLiteral("purple")};
    const QString lower = text->toLower();
    for (const QString& name : names)
        if (lower == name) return name;
    return std::nullopt;
}

// Column indexes looked up once per statement.
struct Columns {
    std::vector<int> index;
    Columns(const Row& row, std::initializer_list<const char16_t*> names) {
        for (const char16_t* name : names) index.push_back(row.requireColumn(QStringView(name)));
    }
    int operator[](size_t i) const { return index[i]; }
};

// Code-point order, case-sensitive (UTF-16 order differs from it above the surrogates).
struct CodePointLess {
    bool operator()(const QString& a, const QString& b) const { return a.toUcs4() < b.toUcs4(); }
};

// The catalog being read: master images by catalog id.
struct Reading {
    LightroomCatalog catalog;
    QHash<qint64, size_t> itemOf;   // catalog id to index in catalog.items
    std::vector<qint64> ids;        // by item index
    QHash<qint64, qint64> masterOf; // a virtual copy's id to its master image's id
    LightroomLua::TextPool pool;    // keyword names

    const size_t* item(const std::optional<qint64>& id) const {
        if (!id) return nullptr;
        const auto found = itemOf.constFind(*id);
        return found == itemOf.cend() ? nullptr : &*found;
    }
};

void readImages(Database& db, Reading& reading) {
    std::optional<Columns> c;
    db.forEachRow(imagesQuery, {}, [&](const Row& row) {
        if (!c) c = Columns(row, {u"id", u"rating", u"pick", u"label", u"master", u"root", u"sub", u"name"});
        const auto id = row.optionalInteger((*c)[0]);
        if (!id) return;
        if (const auto master = row.optionalInteger((*c)[4])) {
            ++reading.catalog.virtualCopies;
            reading.masterOf.insert(*id, *master); // a collection may hold the copy alone
            return;
        }
        const auto root = row.optionalText((*c)[5]);
        const auto name = row.optionalText((*c)[7]);
        if (!root || !name) return;
        LightroomCatalog::Item item;
        item.path = itemPath(*root, *root + row.optionalText((*c)[6]).value_or(QString()) + *name);
        // A rating that is not a number says nothing; one out of range is held to 0..5.
        if (const auto rating = row.optionalReal((*c)[1]); rating && !std::isnan(*rating))
            item.edit.rating = int(std::clamp(std::trunc(*rating), 0.0, 5.0));
        if (const auto pick = row.optionalReal((*c)[2]); pick && *pick != 0) item.edit.flag = *pick > 0 ? 1 : -1;
        item.edit.label = labelName(row.optionalText((*c)[3]));
        if (const size_t* existing = reading.item(id)) {
            reading.catalog.items[*existing] = std::move(item);
            return;
        }
        reading.itemOf.insert(*id, reading.catalog.items.size());
        reading.ids.push_back(*id);
        reading.catalog.items.push_back(std::move(item));
    });
}

// Each text is parsed as its row is read (in parallel batches), so the texts are never all held at once.
void readDevelopSettings(Database& db, Reading& reading) {
    std::vector<std::optional<LightroomSettings>> staged(reading.catalog.items.size());
    std::vector<char> unreadable(reading.catalog.items.size(), 0);
    std::vector<std::pair<size_t, QByteArray>> batch;
    std::vector<LightroomSettings> parsed;
    tbb::enumerable_thread_specific<LightroomLua::TextPool> pools;
    const auto parseBatch = [&] {
        parsed.assign(batch.size(), {});
        tbb::parallel_for(size_t(0), batch.size(), [&](size_t i) {
            parsed[i] = LightroomLua::parse(QString::fromUtf8(batch[i].second), pools.local());
        });
        for (size_t i = 0; i < batch.size(); ++i) {
            // A text that holds something but reads as no setting at all is a damaged edit, not no edit.
            unreadable[batch[i].first] = parsed[i].isEmpty() && !batch[i].second.trimmed().isEmpty();
            staged[batch[i].first] = std::move(parsed[i]); // later rows win
        }
        batch.clear();
    };
    db.forEachRow(developQuery, {}, [&](const Row& row) {
        const size_t* item = reading.item(row.optionalInteger(0));
        if (!item || row.isNull(1)) return;
        batch.emplace_back(*item, row.utf8(1).toByteArray());
        if (batch.size() == developBatch) parseBatch();
    });
    parseBatch();
    for (size_t i = 0; i < staged.size(); ++i) {
        if (staged[i]) reading.catalog.items[i].edit.settings = std::move(*staged[i]);
        reading.catalog.items[i].settingsUnreadable = unreadable[i];
    }
}

void readKeywords(Database& db, Reading& reading) {
    std::vector<std::pair<size_t, QString>> staged;
    db.forEachRow(keywordsQuery, {}, [&](const Row& row) {
        const size_t* item = reading.item(row.optionalInteger(row.requireColumn(u"image")));
        const int name = row.requireColumn(u"name");
        if (!item || row.isNull(name)) return;
        staged.emplace_back(*item, reading.pool.get(row.text(name)));
    });
    // A keyword tagged on an image many times is kept once, in the order of its first row.
    QSet<std::pair<size_t, QString>> seen;
    for (auto& [item, name] : staged)
        if (!seen.contains({item, name})) {
            seen.insert({item, name});
            reading.catalog.items[item].edit.keywords.append(std::move(name));
        }
}

// The plain collections with their members, a virtual copy standing for its master image. A name that
// several collections share (one in a set, "Clients/Best", and one outside, "Best") is told apart by the
// names of the sets above it; collections of one name in one place are merged. Smart collections are
// only counted.
void readCollections(Database& db, Reading& reading) {
    struct Entry {
        QString name;
        QString kind;
        std::optional<qint64> parent;
    };
    QHash<qint64, Entry> rows;
    const bool nested = hasColumn(db, "AgLibraryCollection", "parent");
    db.forEachRow(collectionsQuery.arg(nested ? QStringLiteral(", parent") : QString()), {}, [&](const Row& row) {
        const auto id = row.optionalInteger(row.requireColumn(u"id"));
        if (!id) return;
        Entry r{row.optionalText(row.requireColumn(u"name")).value_or(QString()),
               row.optionalText(row.requireColumn(u"kind")).value_or(QString()),
               nested ? row.optionalInteger(row.requireColumn(u"parent")) : std::nullopt};
        rows.insert(*id, std::move(r));
    });

    // Memberships of plain collections, in row order.
    std::vector<std::pair<qint64, size_t>> memberships;
    QHash<qint64, QString> names; // plain collections holding an image, by id
    db.forEachRow(membersQuery, {}, [&](const Row& row) {
        const auto collection = row.optionalInteger(0);
        if (!collection) return;
        const auto found = rows.constFind(*collection);
        if (found == rows.cend() || found->kind != plainCollection || found->name.isEmpty()) return;
        std::optional<qint64> image = row.optionalInteger(1);
        if (image && !reading.itemOf.contains(*image)) {
            const auto master = reading.masterOf.constFind(*image);
            image = master == reading.masterOf.cend() ? std::nullopt : std::optional(*master);
        }
        if (const size_t* item = reading.item(image)) {
            memberships.emplace_back(*collection, *item);
            names.insert(*collection, collectionName(found->name));
        }
    });

    // The sets above a collection, outermost first; a loop of parents ends the walk.
    const auto setPath = [&](qint64 id) {
        QStringList sets;
        QSet<qint64> seen{id};
        for (auto parent = rows.value(id).parent; parent && !seen.contains(*parent); parent = rows.value(*parent).parent) {
            seen.insert(*parent);
            const auto set = rows.constFind(*parent);
            if (set == rows.cend()) break;
            if (!set->name.isEmpty()) sets.prepend(set->name);
        }
        return sets;
    };
    QHash<QString, int> named; // how many collections holding images have each name
    for (const QString& name : std::as_const(names)) ++named[name];
    for (auto it = names.begin(); it != names.end(); ++it)
        if (named.value(*it) > 1)
            if (const QStringList sets = setPath(it.key()); !sets.isEmpty())
                *it = (sets + QStringList{*it}).join(QStringLiteral(" \u203A "));
    for (const Entry& entry : std::as_const(rows)) reading.catalog.smartCollections += entry.kind == smartCollection;

    std::map<QString, std::vector<size_t>, CodePointLess> byName;
    for (const auto& [collection, item] : memberships) {
        std::vector<size_t>& items = byName[names.value(collection)];
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    for (auto& [name, items] : byName) {
        LightroomCatalog::Collection collection{name, {}};
        collection.paths.reserve(qsizetype(items.size()));
        for (size_t item : items) collection.paths.append(reading.catalog.items[item].path);
        reading.catalog.collections.push_back(std::move(collection));
    }
}

qint64 fileSize(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

LightroomCatalog LightroomCatalog::read(Database& db) {
    checkSchema(db);
    Reading reading;
    db.forEachRow(rootsQuery, {}, [&](const Row& row) {
        if (!row.isNull(0)) reading.catalog.roots.append(localPath(row.text(0)));
    });
    readImages(db, reading);
    readDevelopSettings(db, reading);
    readKeywords(db, reading);
    readCollections(db, reading);

    // Items in ascending catalog id; collections hold paths already, so only the items move.
    std::vector<size_t> order(reading.ids.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return reading.ids[a] < reading.ids[b]; });
    std::vector<Item> items;
    items.reserve(order.size());
    for (size_t i : order) items.push_back(std::move(reading.catalog.items[i]));
    reading.catalog.items = std::move(items);
    return std::move(reading.catalog);
}

LightroomCatalog LightroomCatalog::load(const QString& path) {
    try {
        return loadFile(path);
    } catch (const DatabaseError& error) {
        throw LightroomCatalogError(notACatalog, QStringLiteral("The database said: ") + error.message() +
                                                     QStringLiteral("."));
    }
}

LightroomCatalog LightroomCatalog::loadFile(const QString& path) {
    if (!QFileInfo(path).isFile())
        throw LightroomCatalogError(QStringLiteral("There is no catalog file at “%1”.").arg(path));
    const qint64 walSize = fileSize(path + QStringLiteral("-wal"));
    const qint64 journalSize = fileSize(path + QStringLiteral("-journal"));
    if (walSize == 0 && journalSize == 0) {
        const auto queue = DatabaseQueue::openForeign(path, DatabaseQueue::Foreign::immutable);
        return queue->read([](Database& db) { return read(db); });
    }

    // Reading in place would miss what the log holds: read a copy with its log instead.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("lumivale-lr-XXXXXX")));
    if (!folder.isValid())
        throw LightroomCatalogError(QStringLiteral("A temporary folder couldn't be made to read the catalog."));
    const qint64 needed = fileSize(path) + walSize + journalSize;
    const QStorageInfo storage(folder.path());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed + (1 << 20))
        throw LightroomCatalogError(
            QStringLiteral("There isn't enough free space to read the catalog with its unsaved changes."));
    const QString copy = folder.filePath(QStringLiteral("catalog.lrcat"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        QFile source(path + suffix);
        if (!suffix.isEmpty() && fileSize(source.fileName()) == 0) continue;
        if (!source.copy(copy + suffix))
            throw LightroomCatalogError(QStringLiteral("The catalog couldn't be copied to be read."),
                                        source.errorString());
        // A write-protected catalog gives a write-protected copy, whose log SQLite could not roll in.
        QFile::setPermissions(copy + suffix, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const auto queue = DatabaseQueue::openForeign(copy, DatabaseQueue::Foreign::privateCopy);
    return queue->read([](Database& db) { return read(db); });
}

} // namespace lumivale
