/*
 * Carries an export from the button press to the result shown. On the UI thread runExport settles
 * a plan and startRun resets the run's state; a pool task then works out the names. namesSettled
 * builds one job per photo and starts the runner, whose outcomes come back as queued calls. The
 * sheet's members are changed on the UI thread alone, so they need no lock. Each start takes a new
 * run_ number, and results carrying an older one, or arriving while working_ is off, are dropped.
 */
#include "sheets/ExportSheet.h"

#include "catalog/FolderPaths.h"
#include "export/ExportError.h"
#include "export/ExportNameFacts.h"
#include "export/ExportNaming.h"
#include "export/Exporter.h"
#include "model/CountText.h"
#include "model/Settings.h"

#include <QFileInfo>

namespace lumivale {

// What the press of the export button settled: the settings, the pattern and where each photo goes.
struct ExportSheet::RunPlan {
    ExportSettings settings;
    QString pattern;
    // True only when the pattern uses the date; the EXIF read is skipped otherwise.
    bool readEXIF = false;
    QStringList folders;         // one per photo; empty with a chosen file
    std::optional<QString> file; // the save panel's file (one photo)
    // What is shown after the run: the chosen file, the chosen folder, or the first photo's target
    // folder. For a single photo the path reported as written takes its place.
    QString reveal;
};

// What the pool worked out before the first photo: every name, the settings as they apply now, and
// whether the chosen file would replace a photo of the library.
struct ExportSheet::Naming {
    QStringList names;
    ExportSettings settings;
    QStringList folders;
    std::optional<QString> file;
    bool replacesLibraryPhoto = false;
};

namespace {

QString nameFilter(ExportFormat format) {
    switch (format) {
    case ExportFormat::jpeg: return QStringLiteral("JPEG image (*.jpg *.jpeg)");
    case ExportFormat::heic: return QStringLiteral("HEIC image (*.heic)");
    case ExportFormat::tiff: return QStringLiteral("TIFF image (*.tif *.tiff)");
    case ExportFormat::png:
    case ExportFormat::png16: return QStringLiteral("PNG image (*.png)");
    }
    return QStringLiteral("JPEG image (*.jpg *.jpeg)");
}

} // namespace

QThreadPool* ExportSheet::pool() const { return services_.pool ? services_.pool : QThreadPool::globalInstance(); }

ExportSettings ExportSheet::settingsFromStore() const {
    ExportSettings settings;
    settings.format = format();
    // Stored in percent, passed on as a fraction: 90 becomes 0.9.
    settings.quality = quality() / 100;
    if (resize()) {
        ExportResize limit;
        limit.mode = resizeMode();
        switch (limit.mode) {
        // The stored numbers are unbounded, so a long edge of 5 becomes 16 here.
        case ResizeMode::longEdge: limit.edge = std::max(16, longEdge()); break;
        case ResizeMode::shortEdge: limit.edge = std::max(16, shortEdge()); break;
        case ResizeMode::fit:
            limit.width = std::max(0, fitWidth());
            limit.height = std::max(0, fitHeight());
            break;
        case ResizeMode::megapixels: limit.megapixels = megapixels(); break;
        case ResizeMode::percent: limit.percent = percent(); break;
        }
        settings.resize = limit;
    }
    const int ppi = resolution();
    // A resolution below 1 is left out, keeping the ExportSettings default.
    if (ppi >= 1) settings.resolution = ppi;
    settings.wideColor = wideColor();
    settings.metadata = metadata();
    settings.sharpening = sharpening();
    settings.watermark = watermark();
    settings.watermarkPlace = watermarkPlace();
    settings.watermarkOpacity = watermarkOpacity() / 100;
    settings.watermarkImage = watermarkImage();
    return settings;
}

// Looks at the disk on the calling thread; runExport takes settingsFromStore instead and leaves
// the same check to the pool task.
ExportSettings ExportSheet::buildExportSettings() const {
    ExportSettings settings = settingsFromStore();
    if (!settings.watermarkImage.isEmpty() && !QFileInfo::exists(settings.watermarkImage)) settings.watermarkImage.clear();
    return settings;
}

// Settles where the files go in one of three ways: beside the originals, into a file picked for
// one photo, or into a folder picked for several. A cancelled panel returns before startRun, so
// the previous run's result stays on show.
void ExportSheet::runExport() {
    if (!rightButtonEnabled()) return;
    RunPlan plan;
    // The logo's file is looked at on the pool, with the names.
    plan.settings = settingsFromStore();
    plan.pattern = namePattern();
    plan.readEXIF = ExportNaming::usesDate(plan.pattern);
    const QString extension = ExportFormats::fileExtension(plan.settings.format);
    if (destination() == Destination::beside) {
        for (const Photo& photo : photos_) plan.folders.append(targetFolder(photo));
        // There is a first folder because rightButtonEnabled refuses an empty sheet.
        plan.reveal = plan.folders.first();
    } else if (single()) {
        if (!services_.panels) return;
        // The capture day comes from what the pool has read so far, never from the file here.
        const Photo& photo = photos_.first();
        ExportNameFacts facts = ExportNameFacts::fromPhoto(photo, false);
        if (plan.readEXIF && exampleDays_.contains(photo.id)) facts.captureDay = exampleDays_.value(photo.id);
        ExportPanels::SavePanel panel;
        panel.nameFilter = nameFilter(plan.settings.format);
        panel.defaultSuffix = extension;
        panel.proposedName = ExportNaming::expand(plan.pattern, facts, 1, 1, zone()) + u'.' + extension;
        panel.directory = lastFolder();
        const std::optional<QString> file = services_.panels->saveFile(panel);
        if (!file || file->isEmpty()) return;
        setLastFolder(QFileInfo(*file).absolutePath());
        plan.file = *file;
        plan.reveal = *file;
    } else {
        if (!services_.panels) return;
        const std::optional<QString> folder =
            services_.panels->chooseFolder({QStringLiteral("Export Here"), lastFolder()});
        if (!folder || folder->isEmpty()) return;
        setLastFolder(*folder);
        // One entry per photo even though the folder is the same, since names and jobs are matched
        // to photos by position.
        for (qsizetype i = 0; i < photos_.size(); ++i) plan.folders.append(*folder);
        plan.reveal = *folder;
    }
    startRun(plan);
}

void ExportSheet::startRun(const RunPlan& plan) {
    releaseRunner();
    ++run_;
    stopRequested_ = false;
    working_ = true;
    error_.reset();
    failures_.clear();
    failedNames_.clear();
    savedPictureNames_.clear();
    finished_.reset();
    done_ = 0;
    lastWritten_.reset();
    revealLocation_ = plan.reveal;
    Q_EMIT stateChanged();

    QStringList folderKeys;
    // The keys are for naming only; jobs get the folders as plan.folders holds them.
    for (const QString& folder : plan.folders) folderKeys.append(folder.isEmpty() ? QString() : standardizedPath(folder));
    // plan.folders is empty with a chosen file, so a blank key is made for the photo.
    if (plan.file) folderKeys = QStringList(photos_.size(), QString());
    const quint64 run = run_;
    // The task takes copies of the photos, the zone and the library query, because it may still be
    // running after the sheet has closed.
    inBackground(
        [photos = photos_, plan, folderKeys, timeZone = zone(), libraryFiles = services_.libraryFiles] {
            Naming naming;
            std::vector<ExportNameFacts> facts;
            facts.reserve(std::size_t(photos.size()));
            for (const Photo& photo : photos) facts.push_back(ExportNameFacts::fromPhoto(photo, plan.readEXIF));
            naming.names = ExportNaming::batchNames(plan.pattern, facts, folderKeys, timeZone);
            naming.settings = plan.settings;
            if (!naming.settings.watermarkImage.isEmpty() && !QFileInfo::exists(naming.settings.watermarkImage))
                naming.settings.watermarkImage.clear();
            naming.folders = plan.folders;
            naming.file = plan.file;
            // The save panel has already agreed to replace the chosen file: it must not be another
            // photo of the library.
            if (plan.file && libraryFiles) {
                QStringList files;
                try {
                    files = libraryFiles(QFileInfo(*plan.file).absolutePath());
                } catch (const std::exception&) {
                }
                for (const QString& file : files)
                    if (Exporter::sameFile(*plan.file, file)) naming.replacesLibraryPhoto = true;
            }
            return naming;
        },
        [run](ExportSheet& sheet, Naming naming) { sheet.namesSettled(run, naming); });
}

void ExportSheet::namesSettled(quint64 run, const Naming& naming) {
    // stop() during naming raises run_, so names that come after it end here.
    if (run != run_ || !working_) return;
    if (naming.replacesLibraryPhoto) {
        error_ = ExportError::description(ExportError::Case::wouldOverwriteOriginal);
        // A chosen file means one photo; it counts as done, and error_ keeps endRun from setting
        // finished_.
        done_ = 1;
        endRun();
        return;
    }
    if (stopRequested_) {
        endRun();
        return;
    }
    std::vector<ExportJob> jobs;
    jobs.reserve(std::size_t(photos_.size()));
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        const Photo& photo = photos_[i];
        ExportJob job;
        job.source = photo.url();
        // A photo with no recipe is exported with a default one.
        job.recipe = recipes_.value(photo.id, EditRecipe());
        job.settings = naming.settings;
        job.name = naming.names.value(i);
        if (naming.file) job.file = naming.file;
        else job.folder = naming.folders.value(i);
        job.pixelCount = photo.pixelWidth * photo.pixelHeight;
        jobs.push_back(std::move(job));
    }
    QPointer<ExportSheet> guard(this);
    // The runner may call from other threads. Queueing through the application object brings each
    // call to the UI thread, where the guard is read, and means none is handled before
    // namesSettled has returned and runner_ is set.
    auto post = [guard](auto call) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, call = std::move(call)] {
                if (guard) call(*guard);
            },
            Qt::QueuedConnection);
    };
    runner_ = services_.runners(
        std::move(jobs),
        [post, run](const ExportOutcome& outcome) {
            post([run, outcome](ExportSheet& sheet) { sheet.outcomeArrived(run, outcome); });
        },
        [post, run] { post([run](ExportSheet& sheet) { sheet.runFinished(run); }); });
    runner_->start();
}

void ExportSheet::outcomeArrived(quint64 run, const ExportOutcome& outcome) {
    // The index is checked here because the lines below use it to look up a photo.
    if (run != run_ || !working_ || outcome.index >= std::size_t(photos_.size())) return;
    if (outcome.path) {
        lastWritten_ = outcome.path;
        if (outcome.times.fromSavedPicture)
            savedPictureNames_.insert(outcome.index, photos_[qsizetype(outcome.index)].fileName);
    } else if (single()) {
        error_ = outcome.error;
    } else {
        // Photos finish in any order; the list keeps the sheet's.
        failedNames_.insert(outcome.index, photos_[qsizetype(outcome.index)].fileName);
        failures_ = failedNames_.values();
    }
    // Failures count too, so finishedText takes them off again.
    ++done_;
    Q_EMIT stateChanged();
}

void ExportSheet::runFinished(quint64 run) {
    if (run != run_ || !working_) return;
    endRun();
}

void ExportSheet::endRun() {
    working_ = false;
    // At least one photo must have been written: with 3 done and 3 failed, 3 < 3 is false and
    // finished_ stays empty; with only 1 failed it is set. A run stopped before its first photo
    // compares 0 < 0 and sets nothing either.
    if (!error_ && failures_.size() < done_) finished_ = single() ? lastWritten_.value_or(revealLocation_) : revealLocation_;
    releaseRunner();
    Q_EMIT stateChanged();
}

// runner_ is emptied at once on the UI thread, so stop() can no longer reach a released runner.
void ExportSheet::releaseRunner() {
    if (!runner_) return;
    // Letting go may wait for photos under way, so it happens on a pool thread.
    QThreadPool::globalInstance()->start([runner = std::move(runner_)]() mutable { runner.reset(); });
    runner_.reset();
}

void ExportSheet::stopOrClose() {
    if (working_) stop();
    else Q_EMIT dismissRequested();
}

void ExportSheet::stop() {
    if (!working_ || stopRequested_) return;
    stopRequested_ = true;
    // This only asks: working_ stays on until runFinished arrives, so outcomes of photos already
    // under way are still counted.
    if (runner_) {
        runner_->stop();
        return;
    }
    // Still naming: no photo has started, so the run ends now and the names are dropped when they come.
    ++run_;
    endRun();
}

void ExportSheet::showInFiles() {
    if (!finished_ || !services_.fileManager) return;
    // finished_ holds a file for one photo and a folder for several, as endRun stored it.
    if (single()) services_.fileManager->revealFile(*finished_);
    else services_.fileManager->showFolder(*finished_);
}

QString ExportSheet::progressLabel() const { return QStringLiteral("%1 of %2").arg(done_).arg(photos_.size()); }

QString ExportSheet::finishedText() const {
    if (!finished_) return {};
    if (single()) return QStringLiteral("Saved ") + QFileInfo(*finished_).fileName();
    // 5 done with 2 failures gives a count of 3.
    return QStringLiteral("Saved ") + CountText::photos(done_ - failures_.size());
}

QString ExportSheet::leftButtonTitle() const {
    if (working_) return QStringLiteral("Stop");
    // After a run that wrote no photo finished_ is empty, so the button goes back to Cancel.
    return finished_ ? QStringLiteral("Done") : QStringLiteral("Cancel");
}

QString ExportSheet::rightButtonTitle() const {
    // The dots mark the choices where runExport opens a panel; beside the originals it opens none.
    if (destination() == Destination::beside) return QStringLiteral("Export");
    return single() ? QStringLiteral("Export\u2026") : QStringLiteral("Choose Folder\u2026");
}

bool ExportSheet::rightButtonEnabled() const { return !working_ && !photos_.isEmpty(); }

} // namespace lumivale
