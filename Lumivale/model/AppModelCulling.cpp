#include "model/AppModel.h"

#include "analysis/Culling.h"

#include <QMutex>
#include <QTimer>

#include <utility>

namespace lumivale {

struct AppModel::AnalysisJob {
    QList<std::pair<QString, QString>> pending; // the id and file of each photo, not the whole photo
    qsizetype next = 0;     // where the next batch starts in pending
    LibraryScope scope;     // the scope it analyses for; it stops when the model's changes
    std::shared_ptr<Catalog> catalog;
    bool cancelled = false; // a newer start replaced it
};

void AppModel::startAnalysis() {
    if (analysisJob_) analysisJob_->cancelled = true;
    buildCullGroups();
    lookUpLocations();

    QList<std::pair<QString, QString>> pending;
    for (const Photo& photo : std::as_const(photos_))
        if (!photo.analyzed && !offlineFolders_.contains(photo.folder)) pending.append({photo.id, photo.url()});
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
    const QList<std::pair<QString, QString>> batch = job->pending.mid(job->next, analysisBatch);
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
    for (const auto& [id, path] : batch) {
        utilityPool_.start([this, job, shared, handled, analyze = analyzePhoto_, id = id, path = path] {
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
    // The results wait a moment and are put in place together: each change of the list costs the views
    // a pass over all photos, so one per batch of six would keep the UI thread busy.
    if (analysisResults_.job != job) analysisResults_ = {job, {}, analysisDone_};
    analysisResults_.results.insert(results);
    setAnalysisCounts(handled, analysisTotal_);
    if (photos_.size() <= smallLibrary && !analysisApplyPending_) applyAnalysisResults();
    else applyAnalysisLater(analysisApplyMs);
    runAnalysisBatch(job);
}

void AppModel::applyAnalysisResults() {
    if (afterCullRead([this] { applyAnalysisLater(0); })) return;
    PendingAnalysis pending = std::exchange(analysisResults_, {});
    if (!pending.job || pending.job->cancelled || scope_ != pending.job->scope) return;
    QHash<QString, PhotoAnalysis> results = std::move(pending.results);
    // A slice per turn of the event loop; the rest goes in on the next one.
    if (results.size() > resultSlice_) {
        QHash<QString, PhotoAnalysis> rest;
        for (auto it = results.begin(); it != results.end();) {
            if (results.size() <= resultSlice_) break;
            rest.insert(it.key(), std::move(it.value()));
            it = results.erase(it);
        }
        analysisResults_ = {pending.job, std::move(rest), pending.appliedUpTo};
        applyAnalysisLater(0);
    }
    const QSet<QString> ids(results.keyBegin(), results.keyEnd());
    const ChangedPhotos updated = changePhotos(ids, [&](Photo& photo) {
        photo.applyAnalysis(results[photo.id]);
        return true;
    }, true);
    // Kept in memory when the write fails; the catalog still calls them unanalysed, so the next load
    // analyses them again.
    if (!updated.isEmpty()) writeCatalog([updated](Catalog& catalog) { catalog.saveAnalysis(updated.photos()); });
    if (analysisResults_.job) return; // the culling results once the rest is in
    // The culling results every 30 photos handled and at the end.
    const qint64 handled = analysisDone_;
    if (handled / analysisRebuildEvery != pending.appliedUpTo / analysisRebuildEvery || handled >= analysisTotal_)
        buildCullGroups();
}

void AppModel::applyAnalysisLater(int waitMs) {
    if (analysisApplyPending_) return;
    analysisApplyPending_ = true;
    ++pendingWork_;
    QTimer::singleShot(waitMs, this, [this] {
        analysisApplyPending_ = false;
        applyAnalysisResults();
        workCameBack();
    });
}

AppModel::CullResults AppModel::cullResultsOf(const QList<Photo>& photos) {
    CullResults results;
    results.groups = Culling::lookAlikeSets(photos);
    for (const QList<Photo>& group : std::as_const(results.groups)) {
        for (const Photo& photo : group) results.similar.insert(photo.id);
        const std::optional<Photo> top = Culling::bestShot(group);
        if (!top) continue;
        results.best.insert(top->id);
        for (const Photo& photo : group) results.leader.insert(photo.id, top->id);
        results.size.insert(top->id, group.size());
    }
    for (const Photo& photo : photos)
        if (photo.analyzed && photo.eyesClosed) results.blink.insert(photo.id);
    results.soft = Culling::softShots(photos);
    return results;
}

void AppModel::buildCullGroups() {
    const quint64 generation = ++cullGeneration_;
    const auto put = [this](const CullResults& results) {
        setStacks(results.leader, results.size);
        setCullResults(results.groups, results.similar, results.best, results.blink, results.soft);
    };
    if (photos_.size() <= smallLibrary) return put(cullResultsOf(photos_));
    // A pass over every photo with a sort: on a worker, the newest build started put in place. The worker
    // reads the loaded list itself; changes that come meanwhile wait for it (see afterCullRead).
    ++cullReads_;
    inBackground(
        utilityPool_, [photos = photos_] { return cullResultsOf(photos); },
        [generation, put, this](Outcome<CullResults> outcome) {
            --cullReads_;
            if (outcome.ok() && generation == cullGeneration_) put(*outcome.value);
            if (cullReads_ > 0) return;
            for (auto& waiting : std::exchange(afterCullReads_, {})) {
                waiting();
                workCameBack();
            }
        });
}

bool AppModel::afterCullRead(std::function<void()> then) {
    if (cullReads_ == 0) return false;
    ++pendingWork_;
    afterCullReads_.push_back(std::move(then));
    return true;
}

void AppModel::applyCull(const QSet<QString>& ids, qint64 flag) {
    QHash<QString, qint64> undo;
    const ChangedPhotos changed = changePhotos(ids, [&](Photo& photo) {
        if (photo.flag != 0) return false;
        undo.insert(photo.id, photo.flag);
        photo.flag = flag;
        return true;
    });
    if (changed.isEmpty()) return; // the previous cull stays undoable
    setLastCullUndo(undo);
    writeCatalog([changed](Catalog& catalog) { catalog.saveMarks(changed.photos()); }, QStringLiteral("That couldn't be saved: "));
}

void AppModel::undoCull() {
    const QHash<QString, qint64> undo = lastCullUndo_;
    const ChangedPhotos restored = changePhotos(QSet<QString>(undo.keyBegin(), undo.keyEnd()), [&](Photo& photo) {
        photo.flag = undo[photo.id];
        return true;
    });
    setLastCullUndo({});
    // When the write fails the flags in memory are back; the catalog keeps the culled ones until the next
    // mark is written.
    if (!restored.isEmpty()) writeCatalog([restored](Catalog& catalog) { catalog.saveMarks(restored.photos()); });
}

} // namespace lumivale
