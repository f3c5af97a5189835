#pragma once

#include "catalog/Photo.h"
#include "recipe/EditRecipe.h"
#include "render/PhotoSource.h"

#include <QImage>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace lumivale {

class AppModel;
class PreviewView;

// One compared photo: its picture rendered with the current recipe at a size that suits the pane, the
// file name over it and the accent outline while it is the focused photo. A click chooses it.
//
// Opening the original and every render run on the model's user-initiated pool, never on the UI thread.
// Renders are keyed by the long-side tier and the recipe: a result that comes back after the pane wanted
// another key is dropped, and a resize that stays inside one tier renders nothing. Until the first render
// is in, the pane shows the photo's thumbnail from the model's memory cache.
class ComparePane : public QWidget {
    Q_OBJECT
public:
    // The slow work, given to the pane so tests can hold and count it. Both run on a worker thread.
    struct Services {
        // The photo's original opened with the AI masks the recipe needs; null when it does not open.
        std::function<std::shared_ptr<PhotoSource>(const QString& path, const EditRecipe& recipe)> open;
        // The photo rendered with every geometry step, no mask overlay, at scale; none when it fails.
        std::function<std::optional<QImage>(PhotoSource& source, const EditRecipe& recipe, double scale)> render;

        static Services real();
    };

    ComparePane(AppModel& model, const Photo& photo, Services services, QWidget* parent = nullptr);

    const QString& photoID() const { return photo_.id; }
    // The record of the photo as the model holds it now (the pane's own copy once it left the model).
    Photo currentPhoto() const;

    // The long sides renders are made for: the first at least the pixels needed, at most the last.
    static constexpr int tiers[] = {1024, 1536, 2048, 3072, 4096};
    // The share of the photo a crop keeps on its larger side, held to 0.05..1.
    static double cropShare(const EditRecipe& recipe);
    // The tier for a pane of paneSize points on a display of displayScale pixels per point.
    static int targetLongSide(const QSizeF& paneSize, double displayScale, double cropShare);
    // The render scale that gives the tier's long side, at most 1.
    static double renderScale(int longSide, const PixelSize& orientedSize);


    // For tests and the screen: what the pane shows and how it got there.
    const std::optional<QImage>& shownImage() const;
    bool showsRender() const { return shown_.has_value(); }
    bool sourceOpen() const { return source_ != nullptr; }
    int rendersStarted() const { return rendersStarted_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The recipe by a version the pane counts, so equal keys are equal even for values that equal nothing.
    struct RenderKey {
        int longSide = 0;
        quint64 recipeVersion = 0;
        bool operator==(const RenderKey&) const = default;
    };

    void choose();
    void loadSource();
    void recipesChanged();
    // Starts the render the pane needs now, unless it is shown or on its way.
    void refresh();
    std::optional<RenderKey> wantedKey() const;
    void startRender(const RenderKey& key);
    void showThumbnail();
    void updateCaption();
    void updateOutline();
    void placeOverlays();

    AppModel& model_;
    Photo photo_;
    Services services_;
    PreviewView* preview_ = nullptr;
    QWidget* caption_ = nullptr;
    QHBoxLayout* captionRow_ = nullptr;
    QLabel* name_ = nullptr;
    QWidget* badges_ = nullptr;
    QWidget* outline_ = nullptr;

    std::shared_ptr<PhotoSource> source_;
    EditRecipe recipe_; // the photo's recipe as last seen, version recipeVersion_
    quint64 recipeVersion_ = 0;
    std::optional<RenderKey> shown_;   // the key of the render on screen
    std::optional<RenderKey> running_; // the key of the render on a worker
    int rendersStarted_ = 0;
};

} // namespace lumivale
