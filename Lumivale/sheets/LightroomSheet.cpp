#include "sheets/LightroomSheet.h"

#include "catalog/FolderPaths.h"
#include "catalog/PresetStore.h"
#include "import/LightroomCatalog.h"
#include "import/LightroomImport.h"
#include "import/LightroomPresets.h"
#include "model/AppModel.h"
#include "model/Settings.h"

#include <QDir>
#include <algorithm>

namespace lumivale {

struct LightroomSheet::Pending {
    std::shared_ptr<const LightroomCatalog> catalog;
    std::vector<LightroomRootPlace> places;
};

namespace {

const QString presetFolderKey = QStringLiteral("lightroomPresetFolder");

QString quoted(const QString& text) { return QStringLiteral("\u201C") + text + QStringLiteral("\u201D"); }

// The last piece of a path written on any system.
QString folderName(const QString& path) {
    const QStringList pieces = QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? path : pieces.last();
}

QString counted(qint64 n, const QString& noun) {
    return QString::number(n) + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

LightroomSheet::LightroomSheet(AppModel& model, Services services, QObject* parent)
    : QObject(parent), model_(model), services_(std::move(services)) {
    // The saved-edits explanation names what the library shows.
    connect(&model_, &AppModel::scopeTitleChanged, this, &LightroomSheet::changed);
    countPresets();
}

QStringList LightroomSheet::presetFolders() const {
    QStringList folders = services_.presetFolders.value_or(LightroomPresets::folders());
    if (const auto chosen = presetFolder(); chosen && !folders.contains(*chosen)) folders.append(*chosen);
    return folders;
}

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

void LightroomSheet::setPresetFolder(const QString& folder) {
    model_.settings().setValue(presetFolderKey, standardizedPath(folder));
    presetCount_.reset();
    Q_EMIT changed();
    countPresets();
}

void LightroomSheet::countPresets() {
    const QStringList folders = presetFolders();
    const int counting = ++presetCounting_; // a count of folders chosen before is stale
    QPointer<LightroomSheet> self(this);
    model_.runForUser([folders] { return qint64(LightroomPresets::read(folders).size()); },
                      [self, counting](Outcome<qint64> outcome) {
                          if (!self || counting != self->presetCounting_) return;
                          self->presetCount_ = outcome.value.value_or(0);
                          Q_EMIT self->changed();
                      });
}

void LightroomSheet::chooseCatalog() {
    const std::optional<QString> path = services_.pickCatalog ? services_.pickCatalog() : std::nullopt;
    if (path) readCatalog(*path);
}

void LightroomSheet::readCatalog(const QString& file) {
    const QString home = QDir::homePath();
    // Roots not found here are asked about before anything is imported; with none, the import goes on.
    runSteps(tr("Reading the catalog and opening its folders…"), [file, home](Catalog& catalog) {
        auto lightroom = std::make_shared<const LightroomCatalog>(LightroomCatalog::load(file));
        std::vector<LightroomRootPlace> places = lightroomRootPlaces(*lightroom, home);
        if (std::any_of(places.begin(), places.end(), [](const LightroomRootPlace& p) { return !p.here; }))
            return Step{std::nullopt, std::make_shared<Pending>(Pending{std::move(lightroom), std::move(places)})};
        return Step{importLightroom(catalog, *lightroom, places), nullptr};
    });
}

QString LightroomSheet::rootQuestion(const QString& lightroomPath) {
    return tr("Where is ") + quoted(folderName(lightroomPath)) + tr(" now?");
}

void LightroomSheet::chooseRoot(int index) {
    if (index < 0 || size_t(index) >= missingRoots_.size() || working_ || !services_.pickFolder) return;
    const QString question = rootQuestion(missingRoots_[size_t(index)].lightroomPath);
    const auto chosen = services_.pickFolder(
        question + tr(" Choose the folder itself, at its new place or under its new name. Nothing is copied or changed."),
        QDir::homePath());
    if (!chosen || chosen->isEmpty()) return;
    MissingRoot& root = missingRoots_[size_t(index)];
    root.chosen = standardizedPath(*chosen);
    root.skipped = false;
    Q_EMIT changed();
}

void LightroomSheet::skipRoot(int index) {
    if (index < 0 || size_t(index) >= missingRoots_.size() || working_) return;
    missingRoots_[size_t(index)].chosen.reset();
    missingRoots_[size_t(index)].skipped = true;
    Q_EMIT changed();
}

void LightroomSheet::importWithRoots() {
    if (!pending_ || working_) return;
    const std::shared_ptr<const LightroomCatalog> lightroom = pending_->catalog;
    std::vector<LightroomRootPlace> places = pending_->places;
    size_t next = 0; // missingRoots_ follows the unfound places in order
    for (LightroomRootPlace& place : places) {
        if (place.here) continue;
        if (next < missingRoots_.size()) place.here = missingRoots_[next].chosen;
        ++next;
    }
    runSteps(tr("Reading the catalog and opening its folders…"), [lightroom, places](Catalog& catalog) {
        return Step{importLightroom(catalog, *lightroom, places), nullptr};
    });
}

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
    if (importingPresets_) return;
    importingPresets_ = true;
    Q_EMIT changed();
    const QStringList folders = presetFolders();
    struct Result {
        int saved = 0;
        QList<Preset> presets;
    };
    // Preset files are read and written on a worker; the model's list is set here, on the UI thread.
    QPointer<LightroomSheet> self(this);
    AppModel* model = &model_;
    model_.runForUser(
        [folders] { return Result{LightroomPresets::save(LightroomPresets::read(folders)), PresetStore::loadAll()}; },
        [self, model](Outcome<Result> outcome) {
            if (outcome.ok()) model->setPresets(outcome.value->presets);
            if (!self) return;
            self->importingPresets_ = false;
            if (outcome.ok()) {
                LightroomImportReport report;
                report.presets = outcome.value->saved;
                self->report_ = report;
            }
            Q_EMIT self->changed();
        });
}

void LightroomSheet::run(const QString& workingText, Work work) {
    runSteps(workingText, [work = std::move(work)](Catalog& catalog) { return Step{work(catalog), nullptr}; });
}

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
                          const bool imported = outcome.ok() && outcome.value->report;
                          if (imported) model->reloadLibrary();
                          if (!self) return;
                          if (!outcome.ok()) {
                              self->error_ = tr("That couldn't be read: ") + outcome.error;
                          } else if (imported) {
                              self->report_ = *outcome.value->report;
                          } else if (const auto& pending = outcome.value->pending) {
                              self->pending_ = pending;
                              for (const LightroomRootPlace& place : pending->places)
                                  if (!place.here) self->missingRoots_.push_back({place.lightroomPath, {}, false});
                          }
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

QString LightroomSheet::presetsExplanation() const {
    if (!presetCount_) return {};
    const auto folder = presetFolder();
    if (*presetCount_ == 0)
        return folder ? tr("No Lightroom presets were found on this computer or in ") + quoted(folderName(*folder)) + "."
                      : tr("No Lightroom presets were found on this computer.");
    return counted(*presetCount_, tr(" Lightroom preset")) +
           (folder ? tr(" found on this computer and in ") + quoted(folderName(*folder)) + "."
                   : tr(" found on this computer."));
}

QStringList LightroomSheet::reportText(const LightroomImportReport& report) {
    QStringList lines;
    if (report.photos > 0) lines << counted(report.photos, tr(" photo")) + tr(" matched.");
    if (report.editsImported > 0) lines << counted(report.editsImported, tr(" edit")) + tr(" brought over.");
    if (report.editsKept > 0)
        lines << QString::number(report.editsKept) + tr(" already edited in Lumivale and left as they are.");
    if (report.marks > 0) lines << tr("Stars, flags or labels set on ") + QString::number(report.marks) + ".";
    if (report.keywords > 0) lines << tr("Keywords added to ") + QString::number(report.keywords) + ".";
    if (report.collections > 0) lines << counted(report.collections, tr(" collection")) + tr(" brought over.");
    if (report.presets > 0) lines << counted(report.presets, tr(" preset")) + tr(" added.");
    if (report.missingFiles > 0)
        lines << counted(report.missingFiles, tr(" photo")) +
                     tr(" in the catalog couldn't be found on disk (is a drive disconnected?).");
    if (report.virtualCopies > 0)
        lines << QString::number(report.virtualCopies) + tr(" virtual cop") +
                     (report.virtualCopies == 1 ? tr("y was") : tr("ies were")) +
                     tr(" skipped: Lumivale keeps one edit per photo.");
    // QMap keeps its keys in plain string order, the order the lines are listed in.
    for (auto it = report.unsupported.cbegin(); it != report.unsupported.cend(); ++it)
        lines << QString::number(it.value()) + tr(" had ") + it.key() +
                     tr(", which can't be carried over: redo those here.");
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
