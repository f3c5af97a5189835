/*
 * Fills the sidebar with folder rows, collections and the photo count, and carries out the changes
 * to collections. refreshSidebar reads everything in the background and puts it in place as one
 * result; creating, renaming, deleting, filling and emptying a collection end in such a refresh
 * when they get that far. sidebarGeneration_ numbers the reads and sidebarApplied_ remembers the
 * newest one shown, so results that arrive out of order can't bring back an older state.
 */
#include "model/AppModel.h"

#include "model/SidebarRows.h"

namespace lumivale {

namespace {

struct SidebarRead {
    qint64 total = 0;
    QList<FolderRow> rows;
    QList<PhotoCollection> collections;
};

// Trimmed of spaces and tabs (every Unicode space separator) but not of line breaks.
QString trimmedName(const QString& name) {
    // A tab is a control character in Unicode and not a space separator, so it is named
    // separately. Line breaks are in neither group and stay.
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = name.size();
    while (begin < end && blank(name[begin])) ++begin;
    while (end > begin && blank(name[end - 1])) --end;
    return name.mid(begin, end - begin);
}

} // namespace

// The callback runs in each case, whether there is no catalog, the read failed or its result was
// too old, so callers such as reloadLibrary can rely on it to go on.
void AppModel::refreshSidebar(std::function<void()> then) {
    if (!catalog_) {
        if (then) then();
        return;
    }
    const quint64 generation = ++sidebarGeneration_;
    auto catalog = catalog_;
    // The members are copied before the task starts, so it reads nothing from the model while it
    // runs.
    const PathProbe::Check check = existenceCheck_;
    const int timeout = existenceTimeoutMs_;
    inBackground(
        userPool_,
        [catalog, check, timeout] {
            // A failed read counts as empty, that read alone.
            SidebarRead read;
            QStringList roots;
            QList<FolderCount> counts;
            try {
                roots = catalog->roots();
            } catch (...) {
            }
            try {
                counts = catalog->folderCounts();
            } catch (...) {
            }
            try {
                read.collections = catalog->collections();
            } catch (...) {
            }
            // The total is the sum of the folder counts, so it is 0 when that read failed.
            for (const FolderCount& pair : std::as_const(counts)) read.total += pair.count;
            std::vector<bool> present;
            // A root whose probe gave no answer counts as absent.
            for (const auto& answer : PathProbe::check(roots, timeout, check)) present.push_back(answer.value_or(false));
            read.rows = SidebarRows::build(roots, counts, present);
            return read;
        },
        [this, generation, then = std::move(then)](Outcome<SidebarRead> outcome) {
            // An older read that comes back after a newer one is not put in place.
            if (outcome.ok() && generation > sidebarApplied_) {
                sidebarApplied_ = generation;
                setSidebar(outcome.value->total, outcome.value->rows, outcome.value->collections);
            }
            if (then) then();
        });
}

// A name of blanks alone creates nothing. The collection is created directly, not in a background
// task, because its id is needed to add the photos; without photos addToCollection just refreshes
// the rows.
void AppModel::createCollection(const QString& name, const QStringList& photoIDs) {
    if (!catalog_) return;
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty()) return;
    QString id;
    try {
        id = catalog_->createCollection(trimmed);
    } catch (...) {
        return;
    }
    addToCollection(photoIDs, id);
}

void AppModel::addToCollection(const QStringList& photoIDs, const QString& collectionID) {
    // A failure is not reported: the rows show what the catalog holds.
    if (photoIDs.isEmpty()) return refreshSidebar();
    // The refresh is passed along as the follow-up of the write, so that the rows are not read
    // before the photos are in.
    writeCatalog([photoIDs, collectionID](Catalog& catalog) { catalog.addToCollection(photoIDs, collectionID); }, {},
                 [this] { refreshSidebar(); });
}

void AppModel::renameCollection(const QString& id, const QString& name) {
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty()) return;
    if (catalog_) {
        try {
            catalog_->renameCollection(id, trimmed);
        } catch (...) {
        }
    }
    refreshSidebar();
}

void AppModel::deleteCollection(const QString& id) {
    if (catalog_) {
        try {
            catalog_->deleteCollection(id);
        } catch (...) {
        }
    }
    refreshSidebar();
    // The open scope would otherwise still name the deleted collection, so the view goes back to
    // all photos.
    if (scope_ == LibraryScope::collection(id)) loadScope(LibraryScope::all());
}

void AppModel::removeFromCollection() {
    if (!scope_.isCollection()) return;
    // A copy: the removal drops the cached targets.
    const std::vector<qsizetype> targets = targetPositions();
    QStringList removed;
    removed.reserve(qsizetype(targets.size()));
    // The ids are gathered while the positions still match photos_, since the list is replaced
    // below.
    for (qsizetype at : targets) removed.append(std::as_const(photos_)[at].id);
    writeCatalog([removed, collection = scope_.value](Catalog& catalog) { catalog.removeFromCollection(removed, collection); },
                 {}, [this] { refreshSidebar(); });
    // The others stay, in their order: one walk beside the rising positions.
    QList<Photo> kept;
    kept.reserve(photos_.size() - qsizetype(targets.size()));
    size_t next = 0;
    // With targets 1 and 3 among five photos, 0, 2 and 4 are kept. This works only because the
    // targets rise: next moves on when its position is met, so a target out of order would be
    // passed over and stay in the list.
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        if (next < targets.size() && targets[next] == i) ++next;
        else kept.append(std::as_const(photos_)[i]);
    }
    if (!targets.empty()) setPhotosList(std::move(kept), false);
    // The removed photos may have been selected or focused, so the selection is emptied and the
    // first remaining photo gets the focus, or none if the list is empty.
    setSelection({});
    setSelectedID(photos_.isEmpty() ? std::nullopt : std::optional<QString>(std::as_const(photos_).first().id));
}

} // namespace lumivale
