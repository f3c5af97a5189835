// Printing: the focused photo rendered with its edits and handed to the printing system.
#include "model/AppModel.h"
#include "model/ThumbnailSource.h"
#include "render/LanczosScale.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"

namespace lumivale {

// Takes a path and a recipe instead of reading the model, since printSelected runs it as a
// background task. A file that can't be opened and an empty render both come back as nullopt.
std::optional<QImage> AppModel::renderForPrint(const QString& path, const EditRecipe& recipe) {
    const std::shared_ptr<PhotoSource> source = PhotoSource::open(path);
    if (!source) return std::nullopt;
    source->prepareAIMasks(recipe);
    std::optional<Image> rendered = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, 1.0);
    if (!rendered || rendered->isEmpty()) return std::nullopt;
    return ThumbnailerSource::toImage(Renderer::lanczosScale(*rendered, 6000));
}

void AppModel::printSelected() {
    const std::optional<Photo> photo = selectedPhoto();
    if (!photo) return;
    flushUnsaved();
    // Copied here, so edits made while the render runs don't reach the print.
    const EditRecipe chosen = recipe(photo->id);
    inBackground(userPool_, [path = photo->url(), chosen] { return renderForPrint(path, chosen); },
                 [this, title = photo->fileName](Outcome<std::optional<QImage>> outcome) {
                     // Two failures end here: the task itself failed, or it finished with nullopt.
                     // The value is read only once ok() has passed.
                     if (!outcome.ok() || !*outcome.value) {
                         setErrorMessage(QStringLiteral("That photo couldn't be prepared for printing."));
                         return;
                     }
                     // Without a print_ handler the finished image is dropped silently.
                     if (print_) print_(**outcome.value, title);
                 });
}

} // namespace lumivale
