// The Auto job: automatic light and colour for the target photos, one photo at a time.
#include "analysis/AutoSettings.h"
#include "model/AppModel.h"
#include "render/PhotoSource.h"

namespace lumivale {

struct AppModel::AutoJob {
    QList<QPair<Photo, EditRecipe>> work; // each target with its recipe when the job started
    qsizetype next = 0;
    qint64 failures = 0;
    std::optional<RecipeKeyPath> path;
    std::optional<QString> status; // the busy text, when this job set it
};

std::optional<EditRecipe> AppModel::openAndAutoAdjust(const Photo& photo, const EditRecipe& start) {
    const std::shared_ptr<PhotoSource> source = PhotoSource::open(photo.url());
    if (!source) return std::nullopt;
    return AutoSettings::autoAdjust(start, *source);
}

void AppModel::runAutoOnSelection(std::optional<RecipeKeyPath> path) {
    const QList<Photo> targets = targetPhotos();
    if (targets.isEmpty() || autoBusy_ != 0) return;
    if (selectedID_) pushUndo(*selectedID_);

    auto job = std::make_shared<AutoJob>();
    job->path = path;
    for (const Photo& photo : targets) job->work.append({photo, recipe(photo.id)});
    setAutoBusy(targets.size());
    // The busy text is shared with AI Denoise and the merges, which refuse to start while it is set: Auto
    // takes it only when free, so its end never clears another job's text.
    if (targets.size() >= 2 && !merging_) {
        job->status = QStringLiteral("Setting Auto on %1 photos\u2026").arg(targets.size());
        setMerging(job->status);
    }
    runAutoStep(job);
}

void AppModel::runAutoStep(std::shared_ptr<AutoJob> job) {
    if (job->next >= job->work.size()) {
        finishAuto(*job);
        return;
    }
    const auto [photo, start] = job->work[job->next++];
    inBackground(userPool_, [adjust = autoAdjust_, photo, start] { return adjust(photo, start); },
                 [this, job, photo, start](Outcome<std::optional<EditRecipe>> outcome) {
                     setAutoBusy(std::max<qint64>(0, autoBusy_ - 1));
                     const bool departed = departedIDs_.contains(photo.id);
                     if (!outcome.ok() || !*outcome.value) {
                         if (!departed) ++job->failures;
                     } else if (!departed && recipe(photo.id) == start) {
                         // A photo the user changed meanwhile keeps the user's change.
                         EditRecipe result = **outcome.value;
                         if (job->path) {
                             EditRecipe only = start;
                             job->path->set(only, job->path->get(result));
                             result = only;
                         }
                         setRecipe(result, photo.id);
                         const bool beingEdited = mode_ == Mode::edit && selectedID_ == photo.id;
                         if (!beingEdited) refreshThumbnail(photo.id);
                     }
                     runAutoStep(job);
                 });
}

void AppModel::finishAuto(const AutoJob& job) {
    if (autoBusy_ != 0) setAutoBusy(0);
    if (job.status && merging_ == job.status) setMerging(std::nullopt);
    if (job.failures == 0) return;
    const qint64 total = job.work.size();
    setErrorMessage(job.failures == 1 && total == 1
                        ? QStringLiteral("Auto couldn't read this photo.")
                        : QStringLiteral("Auto couldn't read %1 of %2 photos. The rest are done.")
                              .arg(job.failures)
                              .arg(total));
}

} // namespace lumivale
