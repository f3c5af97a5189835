/*
 * Brings catalogs, saved edits and presets from Lightroom into the model's library, and words the
 * questions and results the user sees. Slow work goes to the model's runForUser: the worker
 * function gets captured data, and its ending fills the sheet's fields and emits changed().
 * Reading a catalog either imports at once or stops with a Pending, from which missingRoots_ is
 * built; the user then chooses or skips folders, and importWithRoots() imports with those answers.
 * runSteps() clears the last error, report and questions before it starts, and working_ blocks
 * changes to the roots until it ends.
 */
#include "sheets/LightroomSheet.h"

#include "catalog/FolderPaths.h"
#include "catalog/PresetStore.h"
#include "import/LightroomCatalog.h"
#include "import/LightroomCatalogError.h"
#include "import/LightroomImport.h"
#include "import/LightroomPresets.h"
#include "model/AppModel.h"
#include "model/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>
#include <algorithm>

namespace lumivale {

// What a catalog read leaves behind when folders must be asked about. It is shared so that a count
// on a worker keeps it alive after runSteps() has dropped the sheet's pointer. Its address also
// tells countFound() whether an answer still belongs to the questions on screen.
struct LightroomSheet::Pending {
    std::shared_ptr<const LightroomCatalog> catalog;
    // Same order as photos; MissingRoot::place is an index into both.
    std::vector<LightroomRootPlace> places;
    std::vector<qint64> photos; // under each place
};

namespace {

const QString presetFolderKey = QStringLiteral("lightroomPresetFolder");

QString quoted(const QString& text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

// Holds a map from a root's path as Lightroom stored it to the folder chosen for it here.
// importWithRoots() writes it and readCatalog() reads it back.
const QString rootFoldersKey = QStringLiteral("lightroomRootFolders");

// The last piece of a path written on any system; the whole path when it has no piece that shows.
QString folderName(const QString& path) {
    // Both kinds of slash split, and empty pieces are dropped, so "D:\Photos\Trips\" gives "Trips"
    // while "/" has no piece and comes back whole.
    const QStringList pieces = QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() || pieces.last().trimmed().isEmpty() ? path : pieces.last();
}

bool isBlank(const QString& path) { return path.trimmed().isEmpty(); }

// A root's name in a sentence: its folder's name in quotation marks, or plain words for a root stored
// without a path.
QString rootName(const QString& lightroomPath) {
    return isBlank(lightroomPath) ? LightroomSheet::tr("a folder with no name") : quoted(folderName(lightroomPath));
}

// The noun brings its own leading space: 1 with " photo" gives "1 photo", 0 gives "0 photos". It
// fits only nouns that take a plain s.
QString counted(qint64 n, const QString& noun) {
    return QString::number(n) + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// The model is held by reference and must outlive the sheet.
LightroomSheet::LightroomSheet(AppModel& model, Services services, QObject* parent)
    : QObject(parent), model_(model), services_(std::move(services)) {
    // The saved-edits explanation names what the library shows.
    connect(&model_, &AppModel::scopeTitleChanged, this, &LightroomSheet::changed);
    // Runs in the background; until it ends presetCount_ is unset and presetsExplanation() stays
    // empty.
    countPresets();
}

QStringList LightroomSheet::computerPresetFolders() const {
    return services_.presetFolders.value_or(LightroomPresets::folders());
}

// The chosen folder is added only when the same string isn't in the list yet, so its presets
// aren't read twice. countPresets() relies on this: equal lists mean the choice added nothing.
QStringList LightroomSheet::presetFolders() const {
    QStringList folders = computerPresetFolders();
    if (const auto chosen = presetFolder(); chosen && !folders.contains(*chosen)) folders.append(*chosen);
    return folders;
}

// An empty stored text counts as no choice, so callers get nullopt or a path with text in it.
std::optional<QString> LightroomSheet::presetFolder() const {
    const auto folder = model_.settings().text(presetFolderKey);
    if (!folder || folder->isEmpty()) return std::nullopt;
    return folder;
}

void LightroomSheet::choosePresetFolder() {
    if (!services_.pickFolder) return;
    const auto chosen = services_.pickFolder(
        tr("Choose the folder that holds your Lightroom or Camera Raw presets (.xmp or .lrtemplate files)."),
        presetFolder().value_or(QDir::homePath()));
    if (chosen && !chosen->isEmpty()) setPresetFolder(*chosen);
}

// The old count is dropped before changed() goes out. Otherwise the explanation would name the new
// folder beside the number found in the old ones.
void LightroomSheet::setPresetFolder(const QString& folder) {
    model_.settings().setValue(presetFolderKey, standardizedPath(folder));
    presetCount_.reset();
    Q_EMIT changed();
    countPresets();
}

// Makes two counts, one over every folder and one over the computer's own, so that
// presetsExplanation() can tell what the chosen folder adds. The folder lists are gathered here
// and captured by value, so the worker doesn't touch the sheet or the settings.
void LightroomSheet::countPresets() {
    const QStringList folders = presetFolders();
    const QStringList here = computerPresetFolders();
    const int counting = ++presetCounting_; // a count of folders chosen before is stale
    QPointer<LightroomSheet> self(this);
    model_.runForUser(
        [folders, here] {
            const qint64 all = LightroomPresets::read(folders).size();
            // Without an added folder the lists are equal, and the first count serves for both
            // instead of reading the files again.
            return std::pair(all, folders == here ? all : qint64(LightroomPresets::read(here).size()));
        },
        [self, counting](Outcome<std::pair<qint64, qint64>> outcome) {
            // With two counts under way, the first carries number 1 while presetCounting_ is
            // already 2, so its answer is dropped even if it arrives last.
            if (!self || counting != self->presetCounting_) return;
            // An outcome without a value is taken as 0 and 0.
            const auto [all, here] = outcome.value.value_or(std::pair<qint64, qint64>{});
            self->presetCount_ = all;
            self->presetCountHere_ = here;
            Q_EMIT self->changed();
        });
}

void LightroomSheet::chooseCatalog() {
    const std::optional<QString> path = services_.pickCatalog ? services_.pickCatalog() : std::nullopt;
    if (path) readCatalog(*path);
}

// The home path and the remembered folders are read before the work starts and captured by value
// for the worker. The step ends in one of three ways: a failure text, a Pending that holds
// questions, or the report of a finished import.
void LightroomSheet::readCatalog(const QString& file) {
    const QString home = QDir::homePath();
    const QVariantMap remembered = model_.settings().value(rootFoldersKey).toMap();
    // Roots not found here, or found as a folder too wide to open, are asked about before anything is
    // imported; with none, the import goes on.
    runSteps(tr("Reading the catalog and opening its folders…"), [file, home, remembered](Catalog& catalog) {
        std::shared_ptr<const LightroomCatalog> lightroom;
        try {
            lightroom = std::make_shared<const LightroomCatalog>(LightroomCatalog::load(file));
        } catch (const LightroomCatalogError& error) {
            // Its sentence says itself what couldn't be read; what the system said goes on a line below.
            QString failure = QString::fromUtf8(error.what());
            if (!error.detail().isEmpty()) failure += u'\n' + error.detail();
            return Step{std::nullopt, nullptr, failure};
        }
        std::vector<LightroomRootPlace> places = lightroomRootPlaces(*lightroom, home);
        // A folder chosen for a root before stands for it again, while it is there.
        for (LightroomRootPlace& place : places) {
            // A root found at a usable width keeps its place; a remembered folder is tried only
            // for one that is missing or too wide.
            if (place.here && !place.filesOnly) continue;
            const QString folder = remembered.value(place.lightroomPath).toString();
            // A remembered folder that is gone now, such as one on an unplugged drive, is passed
            // over and the root stays open to a question.
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
            place.here = folder;
            // The remembered folder can itself be too wide. It then stays filesOnly, and the root
            // is asked about again if it holds photos.
            place.filesOnly = isTooWideToOpen(folder, home);
        }
        std::vector<qint64> photos = lightroomRootPhotoCounts(*lightroom, places);
        // A root that holds no photo of the catalog is not worth a question.
        bool ask = false;
        // A missing root with 0 photos leaves ask false and the import goes on; a wide root with 3
        // photos turns it true. runSteps() uses the same test to build missingRoots_, so the two
        // must change together, or a Pending could arrive with no question to show.
        for (size_t i = 0; i < places.size(); ++i) ask = ask || ((!places[i].here || places[i].filesOnly) && photos[i] > 0);
        if (ask)
            return Step{std::nullopt, std::make_shared<Pending>(Pending{
                                          std::move(lightroom), std::move(places), std::move(photos)})};
        return Step{importLightroom(catalog, *lightroom, places), nullptr};
    });
}

QString LightroomSheet::rootQuestion(const QString& lightroomPath) {
    if (isBlank(lightroomPath)) return tr("Where is the folder with no name now?");
    return tr("Where is ") + rootName(lightroomPath) + tr(" now?");
}

// A wide root was found here, so asking where it is now would make no sense; the question is which
// folder holds its photos.
QString LightroomSheet::rootQuestion(const MissingRoot& root) {
    if (!root.wide) return rootQuestion(root.lightroomPath);
    return tr("Which folder holds the photos of ") + rootName(root.lightroomPath) + tr("?");
}

// A root "D:\Trips" with 1 photo reads "D:\Trips — 1 photo"; with 40 it ends in "40 photos".
QString LightroomSheet::rootDetail(const MissingRoot& root) {
    const QString path = isBlank(root.lightroomPath) ? tr("A folder with no name") : root.lightroomPath;
    return path + QStringLiteral(" \u2014 ") + counted(root.photos, tr(" photo"));
}

// Empty once the root has an answer, chosen or skipped, because the note only explains what
// happens if the question is left open.
QString LightroomSheet::wideFolderNote(const MissingRoot& root, const QString& home) {
    if (!root.wide || root.chosen || root.skipped) return {};
    const QString folder = *root.wide;
    // The disk root is tested first. Home is compared in standardized form on both sides, so a
    // different spelling of the same path still matches.
    const QString what = folder == u'/' ? tr(" is the whole disk here")
                         : standardizedPath(folder) == standardizedPath(home) ? tr(" is your home folder here")
                                                                                : tr(" holds far more than photos here");
    return quoted(folder) + what + tr(": it isn't opened whole. Only the catalog's ") +
           (root.photos == 1 ? tr("photo") : tr("photos")) + tr(" in it will be brought in, unless you choose the folder that holds ") +
           (root.photos == 1 ? tr("it.") : tr("them."));
}

// Speaks only when a count has come back as exactly zero. While found is unset the comparison with
// 0 is unequal and the text stays empty, so nothing is claimed before the disk has been looked at.
QString LightroomSheet::chosenFolderWarning(const MissingRoot& root) {
    if (!root.chosen || root.found != 0 || root.photos == 0) return {};
    const QString name = rootName(root.lightroomPath);
    // Photos further down call for different advice: the choice is near the mark, but opening it
    // would bring in everything else it holds.
    if (root.foundInside > 0)
        return tr("The photos of ") + name +
               tr(" are in a folder inside the one you chose. Choose that folder, or everything in the one you "
                  "chose is opened here too.");
    if (root.photos == 1) return tr("The photo of ") + name + tr(" isn't in the folder you chose.");
    return tr("None of the ") + QString::number(root.photos) + tr(" photos of ") + name +
           tr(" are in the folder you chose.");
}

// An index out of range, or a press while a run is under way, does nothing. A cancelled panel
// leaves the earlier answer standing, and setRootFolder() repeats the checks once the panel has
// closed.
void LightroomSheet::chooseRoot(int index) {
    if (index < 0 || size_t(index) >= missingRoots_.size() || working_ || !services_.pickFolder) return;
    const QString question = rootQuestion(missingRoots_[size_t(index)].lightroomPath);
    const auto chosen = services_.pickFolder(
        question + tr(" Choose the folder itself, at its new place or under its new name. Nothing is copied or changed."),
        QDir::homePath());
    if (chosen && !chosen->isEmpty()) setRootFolder(index, *chosen);
}

// A choice undoes a skip. The former folder's count is cleared before changed(), so its warning
// can't show beside the new folder; countFound() then supplies a new one.
void LightroomSheet::setRootFolder(int index, const QString& folder) {
    if (index < 0 || size_t(index) >= missingRoots_.size() || working_) return;
    MissingRoot& root = missingRoots_[size_t(index)];
    root.chosen = standardizedPath(folder);
    root.skipped = false;
    root.found.reset();
    root.foundInside = 0;
    Q_EMIT changed();
    countFound(size_t(index));
}

void LightroomSheet::countFound(size_t index) {
    if (!pending_ || index >= missingRoots_.size() || !missingRoots_[index].chosen) return;
    const MissingRoot& root = missingRoots_[index];
    const QString folder = *root.chosen;
    // Looking for the root's files reads the disk: off the UI thread, and answered only while still asked.
    QPointer<LightroomSheet> self(this);
    // The worker holds its own pointer to the Pending, as a new run may reset pending_ while the
    // disk is still being read.
    const std::shared_ptr<Pending> pending = pending_;
    model_.runForUser(
        [pending, place = root.place, folder] {
            qint64 inside = 0;
            const qint64 found = lightroomPhotosFoundIn(*pending->catalog, pending->places, place, folder, &inside);
            return std::pair(found, inside);
        },
        [self, pending, index, folder](Outcome<std::pair<qint64, qint64>> outcome) {
            // A new run replaces or clears the Pending and the list, so the same index could by
            // now mean another root, or none.
            if (!self || self->pending_ != pending || index >= self->missingRoots_.size()) return;
            MissingRoot& root = self->missingRoots_[index];
            // If folder A is chosen and then B, A's late answer finds B in root.chosen and is
            // dropped. A failed count leaves found unset, which shows no warning.
            if (root.chosen != folder || !outcome.ok()) return;
            root.found = outcome.value->first;
            root.foundInside = outcome.value->second;
            Q_EMIT self->changed();
        });
}

// Keeps chosen and skipped from both being set. foundInside may hold its old number, since
// chosenFolderWarning() reads it only when there is a chosen folder and a count.
void LightroomSheet::skipRoot(int index) {
    if (index < 0 || size_t(index) >= missingRoots_.size() || working_) return;
    missingRoots_[size_t(index)].chosen.reset();
    missingRoots_[size_t(index)].found.reset();
    missingRoots_[size_t(index)].skipped = true;
    Q_EMIT changed();
}

// Imports from the catalog already loaded, without reading its file again. Roots left unanswered
// go in as they were found: a missing one still has no folder, and a wide one is still filesOnly.
void LightroomSheet::importWithRoots() {
    if (!pending_ || working_) return;
    // The catalog and places are taken out first, because runSteps() resets pending_ and clears
    // missingRoots_ before the work begins.
    const std::shared_ptr<const LightroomCatalog> lightroom = pending_->catalog;
    std::vector<LightroomRootPlace> places = pending_->places;
    const QString home = QDir::homePath();
    QVariantMap remembered = model_.settings().value(rootFoldersKey).toMap();
    for (const MissingRoot& root : missingRoots_) {
        // missingRoots_ leaves out roots that need no question, so its own index won't do. With
        // three places and only the last one asked about, missingRoots_[0].place is 2.
        LightroomRootPlace& place = places[root.place];
        if (root.chosen) {
            place.here = root.chosen;
            place.filesOnly = isTooWideToOpen(*root.chosen, home);
            remembered.insert(root.lightroomPath, *root.chosen);
        } else if (root.skipped) {
            // A wide root does have a folder here, which must be removed for the skip to hold.
            place.here.reset();
            place.skipped = true;
        }
    }
    // Stored before the import starts, so the choices last even if it fails. Skips aren't stored,
    // and such a root can be asked about next time.
    model_.settings().setValue(rootFoldersKey, remembered);
    runSteps(tr("Reading the catalog and opening its folders…"), [lightroom, places](Catalog& catalog) {
        return Step{importLightroom(catalog, *lightroom, places), nullptr};
    });
}

// The scope is copied now, so switching the library to another folder during the run doesn't
// change which photos are read. For a scope that is neither folder nor collection, both filters
// stay empty.
void LightroomSheet::readSavedEdits() {
    // A collection reads its own photos, as the explanation names it.
    const LibraryScope scope = model_.scope();
    const std::optional<QString> folder = scope.isFolder() ? std::optional(scope.value) : std::nullopt;
    const std::optional<QString> collection = scope.isCollection() ? std::optional(scope.value) : std::nullopt;
    run(tr("Reading the edits saved with the photos…"), [folder, collection](Catalog& catalog) {
        return importXMPSidecars(catalog, folder, collection);
    });
}

void LightroomSheet::importPresets() {
    // Set until the ending clears it, so a second press during the run starts nothing.
    if (importingPresets_) return;
    importingPresets_ = true;
    Q_EMIT changed();
    const QStringList folders = presetFolders();
    struct Result {
        int saved = 0;
        int existing = 0;
        QList<LightroomPresetNote> notes;
        QList<Preset> presets;
    };
    // Preset files are read and written on a worker; the model's list is set here, on the UI thread.
    QPointer<LightroomSheet> self(this);
    AppModel* model = &model_;
    model_.runForUser(
        [folders] {
            Result result;
            const QList<LightroomPreset> presets = LightroomPresets::read(folders, &result.notes);
            result.saved = LightroomPresets::save(presets, &result.existing);
            // Loaded after the save, so the list given to the model includes the presets just
            // added.
            result.presets = PresetStore::loadAll();
            return result;
        },
        [self, model](Outcome<Result> outcome) {
            // Comes before the check on the sheet: the model gets its new presets even when the
            // sheet was closed in the meantime.
            if (outcome.ok()) model->setPresets(outcome.value->presets);
            if (!self) return;
            self->importingPresets_ = false;
            if (outcome.ok()) {
                LightroomImportReport report;
                report.presets = outcome.value->saved;
                report.presetsExisting = outcome.value->existing;
                report.presetNotes = outcome.value->notes;
                self->report_ = report;
            }
            Q_EMIT self->changed();
        });
}

// For work that never has to ask anything: its result becomes the step's report and no Pending is
// set.
void LightroomSheet::run(const QString& workingText, Work work) {
    runSteps(workingText, [work = std::move(work)](Catalog& catalog) { return Step{work(catalog), nullptr}; });
}

// Shared path of the catalog and saved-edits imports; without an open catalog it does nothing. The
// model is flushed before the worker is handed the catalog. Resetting pending_ also makes any
// folder count still under way stale.
void LightroomSheet::runSteps(const QString& workingText, std::function<Step(Catalog&)> work) {
    Catalog* catalog = model_.catalog();
    if (!catalog) return;
    model_.flushUnsaved();
    working_ = workingText;
    error_.reset();
    report_.reset();
    pending_.reset();
    missingRoots_.clear();
    Q_EMIT changed();

    // The ending belongs to the model: a closed sheet still gets its library reloaded.
    QPointer<LightroomSheet> self(this);
    AppModel* model = &model_;
    model_.runForUser([catalog, work = std::move(work)] { return work(*catalog); },
                      [self, model](Outcome<Step> outcome) {
                          // A step that failed to read the file or stopped to ask carries no
                          // report, so the library is reloaded only after an import has run.
                          const bool imported = outcome.ok() && outcome.value->report;
                          if (imported) model->reloadLibrary();
                          if (!self) return;
                          // An outcome that isn't ok has only its own error text to show; a
                          // failure inside the step already is a full sentence and gets no prefix.
                          if (!outcome.ok()) {
                              self->error_ = tr("That couldn't be read: ") + outcome.error;
                          } else if (outcome.value->failure) {
                              self->error_ = *outcome.value->failure;
                          } else if (imported) {
                              self->report_ = *outcome.value->report;
                          } else if (const auto& pending = outcome.value->pending) {
                              self->pending_ = pending;
                              for (size_t i = 0; i < pending->places.size(); ++i) {
                                  const LightroomRootPlace& place = pending->places[i];
                                  // Skips roots that need no answer; i is kept in root.place so
                                  // the answer finds its way back to the full list.
                                  if ((place.here && !place.filesOnly) || pending->photos[i] == 0) continue;
                                  MissingRoot root{place.lightroomPath};
                                  root.photos = pending->photos[i];
                                  root.place = i;
                                  // Set only for a folder found but too wide. Whether it is set
                                  // decides between the two forms of the question and whether
                                  // wideFolderNote() says anything.
                                  if (place.here) root.wide = place.here;
                                  self->missingRoots_.push_back(std::move(root));
                              }
                          }
                          // Cleared after the results are in place and before changed(), so
                          // listeners see the finished state at once.
                          self->working_.reset();
                          Q_EMIT self->changed();
                      });
}

QString LightroomSheet::scopePhrase() const {
    if (model_.scope().isAll()) return tr("all your photos");
    return quoted(model_.scopeTitle());
}

QString LightroomSheet::savedEditsExplanation() const {
    return tr("For the newer Lightroom: select the photos there, choose File › Export, pick Original + Settings, "
              "and open that folder here. In Lightroom Classic, Metadata › Save Metadata to Files does the same. "
              "Then press this to read them for ") +
           scopePhrase() + QStringLiteral(".");
}

// Compares the two counts. With 12 in all, 12 on the computer means the chosen folder added none,
// 0 means they are all in the chosen folder, and 9 means both hold some.
QString LightroomSheet::presetsExplanation() const {
    if (!presetCount_) return {};
    const auto folder = presetFolder();
    if (*presetCount_ == 0)
        return folder ? tr("No Lightroom presets were found on this computer or in ") + quoted(folderName(*folder)) + "."
                      : tr("No Lightroom presets were found on this computer.");
    const QString found = counted(*presetCount_, tr(" Lightroom preset"));
    if (!folder) return found + tr(" found on this computer.");
    const QString chosen = quoted(folderName(*folder));
    // A total of zero has returned above, so zero here leaves the chosen folder as the one place
    // they came from.
    if (presetCountHere_ == 0) return found + tr(" found in ") + chosen + ".";
    if (presetCountHere_ == *presetCount_)
        return found + tr(" found on this computer, none more in ") + chosen + ".";
    return found + tr(" found on this computer and in ") + chosen + ".";
}

// Builds one sentence for each count above zero, so the user reads only what happened. Singular
// and plural are separate texts wherever more than the noun changes.
QStringList LightroomSheet::reportText(const LightroomImportReport& report) {
    QStringList lines;
    if (report.photos > 0) lines << counted(report.photos, tr(" photo")) + tr(" matched.");
    if (report.editsImported > 0) lines << counted(report.editsImported, tr(" edit")) + tr(" brought over.");
    if (report.editsBroughtBefore > 0)
        lines << counted(report.editsBroughtBefore, tr(" edit")) +
                     (report.editsBroughtBefore == 1 ? tr(" brought over by an earlier import and left as it is.")
                                                     : tr(" brought over by an earlier import and left as they are."));
    if (report.editsKept > 0)
        lines << QString::number(report.editsKept) +
                     (report.editsKept == 1 ? tr(" already edited in Lumivale and left as it is.")
                                            : tr(" already edited in Lumivale and left as they are."));
    if (report.unreadableEdits > 0)
        lines << (report.unreadableEdits == 1
                      ? tr("1 photo's develop settings couldn't be read: its edit was left out.")
                      : QString::number(report.unreadableEdits) +
                            tr(" photos' develop settings couldn't be read: their edits were left out."));
    if (report.marks > 0) lines << tr("Stars, flags or labels set on ") + QString::number(report.marks) + ".";
    if (report.keywords > 0) lines << tr("Keywords added to ") + QString::number(report.keywords) + ".";
    if (report.collections > 0) lines << counted(report.collections, tr(" collection")) + tr(" brought over.");
    if (report.smartCollections > 0)
        lines << counted(report.smartCollections, tr(" smart collection")) +
                     (report.smartCollections == 1 ? tr(" was") : tr(" were")) +
                     tr(" left out: Lumivale doesn't have smart collections.");
    if (report.presets > 0) lines << counted(report.presets, tr(" preset")) + tr(" added.");
    if (report.presetsExisting > 0)
        lines << counted(report.presetsExisting, tr(" preset")) +
                     (report.presetsExisting == 1
                          ? tr(" was left out: Lumivale has a preset of that name.")
                          : tr(" were left out: Lumivale has presets of those names."));
    // One line each, few enough that the report stays readable.
    constexpr qsizetype shownNotes = 20;
    // With 25 notes, 20 get a line and the next line reads "and 5 more."
    for (qsizetype i = 0; i < std::min(shownNotes, report.presetNotes.size()); ++i) {
        const LightroomPresetNote& note = report.presetNotes[i];
        lines << quoted(note.name) + (note.refused ? tr(" wasn't added: ") : QStringLiteral(": ")) +
                     note.reason + ".";
    }
    if (report.presetNotes.size() > shownNotes)
        lines << tr("and ") + QString::number(report.presetNotes.size() - shownNotes) + tr(" more.");
    if (report.missingFiles > 0)
        lines << counted(report.missingFiles, tr(" photo")) +
                     tr(" in the catalog couldn't be found on disk (is a drive disconnected?).");
    // One total, then its parts: 2 videos and 1 PSD give "3 files Lumivale doesn't open were left
    // out: 2 videos, 1 PSD."
    if (const qint64 leftOut = report.videos + report.psds + report.otherFiles; leftOut > 0) {
        QStringList kinds;
        if (report.videos > 0) kinds << counted(report.videos, tr(" video"));
        if (report.psds > 0) kinds << counted(report.psds, tr(" PSD"));
        if (report.otherFiles > 0) kinds << counted(report.otherFiles, tr(" other file"));
        lines << counted(leftOut, tr(" file")) +
                     (leftOut == 1 ? tr(" Lumivale doesn't open was left out: ") : tr(" Lumivale doesn't open were left out: ")) +
                     kinds.join(QStringLiteral(", ")) + QStringLiteral(".");
    }
    if (report.skippedFiles > 0)
        lines << counted(report.skippedFiles, tr(" photo")) + tr(" in folders you skipped ") +
                     (report.skippedFiles == 1 ? tr("was") : tr("were")) + tr(" left out.");
    // The word is split at "cop" because its plural isn't a plain s, which counted() couldn't
    // form: "1 virtual copy was", "2 virtual copies were".
    if (report.virtualCopies > 0)
        lines << QString::number(report.virtualCopies) + tr(" virtual cop") +
                     (report.virtualCopies == 1 ? tr("y was") : tr("ies were")) +
                     tr(" skipped: Lumivale keeps one edit per photo.");
    // QMap keeps its keys in plain string order, the order the lines are listed in.
    for (auto it = report.unsupported.cbegin(); it != report.unsupported.cend(); ++it)
        lines << QString::number(it.value()) + tr(" had ") + it.key() +
                     tr(", which can't be carried over: redo those here.");
    // Key and number are used as above, the key as the words after "had"; only the closing phrase
    // differs.
    for (auto it = report.unheld.cbegin(); it != report.unheld.cend(); ++it)
        lines << QString::number(it.value()) + tr(" had ") + it.key() +
                     tr(", which can't be brought over: redo those here.");
    // Keeps the report from being blank when every count is zero.
    if (lines.isEmpty()) lines << tr("Nothing from Lightroom was found there.");
    return lines;
}

QString LightroomSheet::reportNote() {
    return tr("Edits are a close match, not an identical one: check a few photos before delivering.");
}

QString LightroomSheet::catalogPanelMessage() {
    return tr("Choose your Lightroom Classic catalog. It is only read, never changed.");
}

} // namespace lumivale
