// The AI Denoise job: the network over the target photos, one photo at a time; and the start-up sweep of
// the denoised entries.
#include "analysis/AIDenoiser.h"
#include "analysis/DenoisedCache.h"
#include "catalog/Catalog.h"
#include "model/AppModel.h"
#include "support/ResourceLookup.h"

#include <QFileInfo>

#include <atomic>
#include <cmath>

namespace lumivale {

// Runs a denoising network over photos and records the result as a strength in each recipe.
// denoiseSelection snapshots the targets and loads the network on a worker; runDenoiseStep then
// handles one item and calls itself from that item's completion until none are left, when
// finishDenoise reports failures. The callbacks share ownership of the job, which keeps it alive
// between steps. merging_ is both the status text and the lock: a run starts only while it is
// empty, so each way out must clear it. Separately, sweepDenoisedCache works out which cache
// entries still belong to a photo.
struct AppModel::DenoiseJob {
    struct Item {
        QString id;
        QString path;    // the photo's file; a virtual copy's source file
        double exposure; // tone.exposure of its recipe when the job started
    };
    QList<Item> items;
    bool several = false;
    qsizetype next = 0;
    qint64 failures = 0;
    DenoisePhoto denoise;
    // The photo in progress; written on the UI thread before its worker starts, read by that worker.
    QString prefix;
    // Atomic because the UI thread resets it for each photo while progress reports update it
    // during the worker's run.
    std::atomic<int> lastReported{-1};
};

std::optional<QString> AppModel::defaultDenoiserModel() { return ResourceLookup::path(QStringLiteral("Denoiser.onnx")); }

// The returned function shares ownership of the denoiser, so the loaded network lives as long as
// some copy of that function does.
AppModel::DenoisePhoto AppModel::loadAIDenoiser(const QString& modelPath) {
    auto denoiser = std::make_shared<AIDenoiser>(modelPath);
    return [denoiser](const QString& path, const std::function<void(double)>& progress, double exposure) {
        denoiser->denoise(path, progress, exposure);
    };
}

void AppModel::denoiseSelection() {
    QList<Photo> targets = targetPhotos();
    if (targets.isEmpty())
        if (const auto focused = selectedPhoto()) targets = {*focused};
    if (targets.isEmpty() || merging_) return;
    const std::optional<QString> modelPath = denoiserModel_();
    if (!modelPath) {
        setErrorMessage(AIDenoiser::description(AIDenoiser::Failure::noModel));
        return;
    }
    auto job = std::make_shared<DenoiseJob>();
    // The exposure is fixed here: an edit made while the job runs does not change what the network
    // is given.
    for (const Photo& photo : targets) job->items.append({photo.id, photo.url(), recipe(photo.id).tone.exposure});
    job->several = job->items.size() > 1;
    setMerging(job->several ? QStringLiteral("AI Denoise: photo 1 of %1\u2026").arg(job->items.size())
                            : QStringLiteral("AI Denoise: starting\u2026"));
    inBackground(userPool_, [load = loadDenoiser_, path = *modelPath] { return load(path); },
                 [this, job](Outcome<DenoisePhoto> loaded) {
                     // A load that throws and one that returns an empty function end alike. The
                     // status is cleared first, or no later run could start.
                     if (!loaded.ok() || !*loaded.value) {
                         setMerging(std::nullopt);
                         setErrorMessage(AIDenoiser::description(AIDenoiser::Failure::noModel));
                         return;
                     }
                     job->denoise = std::move(*loaded.value);
                     runDenoiseStep(job);
                 });
}

void AppModel::runDenoiseStep(std::shared_ptr<DenoiseJob> job) {
    if (job->next >= job->items.size()) {
        finishDenoise(*job);
        return;
    }
    const DenoiseJob::Item item = job->items[job->next++];
    // next has already moved on, so it serves as the 1-based number: the first of three items
    // reads "photo 1 of 3".
    job->prefix = job->several ? QStringLiteral("AI Denoise: photo %1 of %2, ").arg(job->next).arg(job->items.size())
                               : QStringLiteral("AI Denoise: ");
    job->lastReported = -1;
    inBackground(
        userPool_,
        [this, job, item] {
            job->denoise(item.path, [this, job](double fraction) { denoiseProgress(*job, fraction); }, item.exposure);
            return true;
        },
        [this, job, item](Outcome<bool> outcome) {
            // A photo removed meanwhile is neither changed nor counted.
            if (departedIDs_.contains(item.id)) {
            } else if (!outcome.ok()) {
                ++job->failures;
            } else {
                // The undo step is taken before the recipe changes, and only for the photo
                // selected at this moment.
                if (selectedID_ == item.id) pushUndo(*selectedID_);
                EditRecipe changed = recipe(item.id);
                const double current = changed.detail.aiDenoise;
                // No strength yet gives 85; 62.4 becomes 62. An exact 62 becomes 61.999, and the
                // run after that rounds it back to 62. setRecipe ignores an equal recipe, so
                // without the nudge nothing would be saved.
                double value = current > 0 ? std::round(current) : 85;
                if (value == current) value -= 0.001; // always a change, so a second run is stored too
                changed.detail.aiDenoise = value;
                setRecipe(changed, item.id);
                if (!(mode_ == Mode::edit && selectedID_ == item.id)) refreshThumbnail(item.id);
            }
            runDenoiseStep(job);
        });
}

void AppModel::denoiseProgress(DenoiseJob& job, double fraction) {
    // A non-finite fraction counts as 0, since converting it to int would be undefined.
    const int p = std::isfinite(fraction) ? int(std::clamp(fraction, 0.0, 1.0) * 100) : 0;
    // Limits the updates queued to the UI thread: after 12 the next one shown is 17 or more,
    // though 100 always passes. From the reset value of -1 the first is 4 or more.
    if (p < job.lastReported + 5 && p != 100) return;
    job.lastReported = p;
    const QString text = job.prefix + QString::number(p) + QStringLiteral("%");
    // Reaches the UI thread later, perhaps after the job ended: a cleared status stays cleared.
    QMetaObject::invokeMethod(
        this, [this, text] {
            if (merging_) setMerging(text);
        },
        Qt::QueuedConnection);
}

void AppModel::finishDenoise(DenoiseJob& job) {
    // Lets go of the network now; callbacks may still hold the job itself.
    job.denoise = {};
    setMerging(std::nullopt);
    if (job.failures == 0) return;
    setErrorMessage(job.several ? QStringLiteral("AI Denoise couldn't finish %1 of %2 photos. The rest are done.")
                                      .arg(job.failures)
                                      .arg(job.items.size())
                                : AIDenoiser::description(AIDenoiser::Failure::failed));
}

void AppModel::removeDenoise() {
    const std::optional<Photo> photo = selectedPhoto();
    if (!photo) return;
    const auto stored = recipes_.constFind(photo->id);
    if (stored == recipes_.cend() || !((*stored)->detail.aiDenoise > 0)) return;
    if (selectedID_) pushUndo(*selectedID_);
    // Edits a copy, because the stored recipe is shared and const.
    EditRecipe changed = **stored;
    changed.detail.aiDenoise = 0;
    setRecipe(changed, photo->id);
}

void AppModel::sweepDenoisedCache() {
    if (!catalog_) return;
    // Recipes not saved yet count too.
    QSet<QString> denoisedNow;
    // Collected on the calling thread, so that the worker gets its own set and never reads
    // recipes_.
    for (auto it = recipes_.cbegin(); it != recipes_.cend(); ++it)
        if (it.value()->detail.aiDenoise > 0) denoisedNow.insert(it.key());
    inBackground(
        utilityPool_,
        [catalog = catalog_, folder = denoisedFolder_, cap = denoisedCap_, denoisedNow] {
            // The throw comes before the sweep, so an unreadable catalog never passes for one
            // without photos.
            const PhotosAndRecipes all = catalog->loadPhotos(); // throws when the catalog cannot be read
            QSet<QString> mapped, inUse;
            for (const Photo& photo : all.photos) {
                const QString file = photo.url();
                const double recordTime = photo.modifiedAt.isValid() ? double(photo.modifiedAt.toMSecsSinceEpoch()) / 1000.0 : 0;
                // An entry can be named from the size and time in the catalog or from the file
                // itself. The two may differ, so both names are kept for each photo.
                const QString byRecord = QFileInfo(DenoisedCache::entryURL(file, photo.fileSize, recordTime)).fileName();
                const QString byFile = QFileInfo(DenoisedCache::url(file)).fileName();
                mapped << byRecord << byFile;
                const auto recipe = all.recipes.constFind(photo.id);
                if (denoisedNow.contains(photo.id) || (recipe != all.recipes.cend() && recipe->detail.aiDenoise > 0))
                    inUse << byRecord << byFile;
            }
            return DenoisedCache::sweep(folder, mapped, inUse, cap);
        },
        [](auto) {});
}

} // namespace lumivale
