#include "sheets/LightroomSheet.h"

#include "catalog/PresetStore.h"
#include "import/LightroomCatalog.h"
#include "import/LightroomImport.h"
#include "import/LightroomPresets.h"
#include "model/AppModel.h"

namespace lumivale {

namespace {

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

void LightroomSheet::countPresets() {
    const QStringList folders = services_.presetFolders.value_or(LightroomPresets::folders());
    QPointer<LightroomSheet> self(this);
    model_.runForUser([folders] { return qint64(LightroomPresets::read(folders).size()); },
                      [self](Outcome<qint64> outcome) {
                          if (!self) return;
                          self->presetCount_ = outcome.value.value_or(0);
                          Q_EMIT self->changed();
                      });
}

void LightroomSheet::chooseCatalog() {
    const std::optional<QString> path = services_.pickCatalog ? services_.pickCatalog() : std::nullopt;
    if (!path) return;
    const QString file = *path;
    run(tr("Reading the catalog and opening its folders…"), [file](Catalog& catalog) {
        return importLightroom(catalog, LightroomCatalog::load(file));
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
    const QStringList folders = services_.presetFolders.value_or(LightroomPresets::folders());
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
    Catalog* catalog = model_.catalog();
    if (!catalog) return;
    model_.flushUnsaved();
    working_ = workingText;
    error_.reset();
    report_.reset();
    Q_EMIT changed();

    // The ending belongs to the model: a closed sheet still gets its library reloaded.
    QPointer<LightroomSheet> self(this);
    AppModel* model = &model_;
    model_.runForUser([catalog, work = std::move(work)] { return work(*catalog); },
                      [self, model](Outcome<LightroomImportReport> outcome) {
                          if (outcome.ok()) model->reloadLibrary();
                          if (!self) return;
                          if (outcome.ok())
                              self->report_ = *outcome.value;
                          else
                              self->error_ = tr("That couldn't be read: ") + outcome.error;
                          self->working_.reset();
                          Q_EMIT self->changed();
                      });
}

QString LightroomSheet::scopePhrase() const {
    if (model_.scope().isAll()) return tr("all your photos");
    return QStringLiteral("\u201C") + model_.scopeTitle() + QStringLiteral("\u201D");
}

QString LightroomSheet::savedEditsExplanation() const {
    return tr("For the newer Lightroom: select the photos there, choose File › Export, pick Original + Settings, "
              "and open that folder here. In Lightroom Classic, Metadata › Save Metadata to Files does the same. "
              "Then press this to read them for ") +
           scopePhrase() + QStringLiteral(".");
}

QString LightroomSheet::presetsExplanation() const {
    if (!presetCount_) return {};
    if (*presetCount_ == 0) return tr("No Lightroom presets were found on this computer.");
    return counted(*presetCount_, tr(" Lightroom preset")) + tr(" found on this computer.");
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
