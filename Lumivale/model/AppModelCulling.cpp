#include "model/AppModel.h"

#include "analysis/Culling.h"

#include <QMutex>

namespace lumivale {

struct AppModel::AnalysisJob {
    QList<Photo> pending;
    qsizetype next = 0;     // where the next batch starts in pending
    LibraryScope scope;     // the scope it analyses for; it stops when the model's changes
    std::shared_ptr<Catalog> catalog;
    bool cancelled = false; // a newer start replaced it
};

void AppModel::startAnalysis() {
    if (analysisJob_) analysisJob_->cancelled = true;
    buildCullGroups();
    lookUpLocations();

    QList<Photo> pending;
    for (const Photo& photo : std::as_const(photos_))
        if (!photo.analyzed && !offlineFolders_.contains(photo.folder)) pending.append(photo);
    setAnalysisCounts(0, pending.size());
    if (pending.isEmpty() || !catalog_) return;

    auto job = std::make_shared<AnalysisJob>();
    job->pending = std::move(pending);
    job->scope = scope_;
    job->catalog = catalog_;
    analysisJob_ = job;
    // The first batch waits a turn of the event loop: the screens ask for the new scope's thumbnails then.
    analysisWaiting_ = true;
    resumeAnalysisLater();
}

void AppModel::resumeAnalysisLater() {
    ++pendingWork_;
    QMetaObject::invokeMethod(
        this,
        [this] {
            resumeAnalysis();
            workCameBack();
        },
        Qt::QueuedConnection);
}

void AppModel::runAnalysisBatch(std::shared_ptr<AnalysisJob> job) {
    if (job->cancelled || scope_ != job->scope || job->next >= job->pending.size()) return;
    if (thumbnailsLoading_ > 0) {
        analysisWaiting_ = true;
        return;
    }
    const QList<Photo> batch = job->pending.mid(job->next, analysisBatch);
    job->next += batch.size();
    const qint64 handled = job->next;

    // The children meet here; the last one to finish sends the batch back to the UI thread.
    struct Batch {
        QMutex lock;
        QHash<QString, PhotoAnalysis> results;
        qsizetype remaining = 0;
    };
    auto shared = std::make_shared<Batch>();
    shared->remaining = batch.size();
    ++pendingWork_;
    for (const Photo& photo : batch) {
        utilityPool_.start([this, job, shared, handled, analyze = analyzePhoto_, id = photo.id, path = photo.url()] {
            WorkerPriority::lowerThisThread();
            std::optional<PhotoAnalysis> analysis;
            try {
                analysis = analyze(path);
            } catch (...) {
                // An analysis that throws counts as a file that could not be read.
            }
            QMutexLocker locker(&shared->lock);
            if (analysis) shared->results.insert(id, *analysis);
            if (--shared->remaining > 0) return;
            QMetaObject::invokeMethod(
                this,
                [this, job, shared, handled] {
                    storeAnalysis(job, shared->results, handled);
                    workCameBack();
                },
                Qt::QueuedConnection);
        });
    }
}

void AppModel::resumeAnalysis() {
    if (!analysisWaiting_ || thumbnailsLoading_ > 0) return;
    analysisWaiting_ = false;
    if (analysisJob_) runAnalysisBatch(analysisJob_);
}

void AppModel::storeAnalysis(const std::shared_ptr<AnalysisJob>& job, const QHash<QString, PhotoAnalysis>& results,
                             qint64 handled) {
    if (job->cancelled || scope_ != job->scope) return;
    QList<Photo> updated;
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        const auto found = results.constFind(photos_[i].id);
        if (found == results.constEnd()) continue;
        photos_[i].applyAnalysis(*found);
        photoRecordChanged(i);
        updated.append(photos_[i]);
    }
    try {
        job->catalog->saveAnalysis(updated);
    } catch (...) {
        // Kept in memory; the catalog still calls them unanalysed, so the next load analyses them again.
    }
    setAnalysisCounts(handled, analysisTotal_);
    if (handled % analysisRebuildEvery == 0 || handled >= analysisTotal_) buildCullGroups();
    runAnalysisBatch(job);
}

void AppModel::buildCullGroups() {
    const QList<QList<Photo>> groups = Culling::lookAlikeSets(photos_);
    QSet<QString> similar, best, blink;
    QHash<QString, QString> leader;
    QHash<QString, qint64> size;
    for (const QList<Photo>& group : groups) {
        for (const Photo& photo : group) similar.insert(photo.id);
        const std::optional<Photo> top = Culling::bestShot(group);
        if (!top) continue;
        best.insert(top->id);
        for (const Photo& photo : group) leader.insert(photo.id, top->id);
        size.insert(top->id, group.size());
    }
    for (const Photo& photo : std::as_const(photos_))
        if (photo.analyzed && photo.eyesClosed) blink.insert(photo.id);
    setStacks(leader, size);
    setCullResults(groups, similar, best, blink, Culling::softShots(photos_));
}

void AppModel::applyCull(const QSet<QString>& ids, qint64 flag) {
    QHash<QString, qint64> undo;
    QList<Photo> changed;
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        Photo& photo = photos_[i];
        if (photo.flag != 0 || !ids.contains(photo.id)) continue;
        undo.insert(photo.id, photo.flag);
        photo.flag = flag;
        photoRecordChanged(i);
        changed.append(photo);
    }
    if (changed.isEmpty()) return; // the previous cull stays undoable
    setLastCullUndo(undo);
    if (!catalog_) return;
    try {
        catalog_->saveMarks(changed);
    } catch (const std::exception& e) {
        setErrorMessage(QStringLiteral("That couldn't be saved: ") + QString::fromUtf8(e.what()));
    }
}

void AppModel::undoCull() {
    const QHash<QString, qint64> undo = lastCullUndo_;
    QList<Photo> restored;
    for (qsizetype i = 0; i < photos_.size(); ++i) {
        Photo& photo = photos_[i];
        const auto old = undo.constFind(photo.id);
        if (old == undo.constEnd()) continue;
        photo.flag = *old;
        photoRecordChanged(i);
        restored.append(photo);
    }
    setLastCullUndo({});
    if (!catalog_) return;
    try {
        catalog_->saveMarks(restored);
    } catch (const std::exception&) {
        // The flags in memory are back; the catalog keeps the culled ones until the next mark is written.
    }
}

} // namespace lumivale
