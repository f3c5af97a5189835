#pragma once

#include "recipe/EditRecipe.h"
#include "render/GeometryMode.h"
#include "render/PhotoSource.h"
#include "render/PreviewCache.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

namespace lumivale {

class AppModel;

// The edit screen's renders, off the UI thread: one on the user-initiated pool at a time and one waiting,
// which a newer request replaces, so a burst of slider steps renders the first and the last. A request
// equal to the last one renders nothing and only asks for a repaint. Results are 8-bit sRGB images at
// device pixels with the generation of their request (an empty image when the render failed); a result older than the one on screen, or for a
// photo no longer shown, is dropped.
class PreviewRenderer : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::shared_ptr<PhotoSource> source;
        std::shared_ptr<PreviewCache> cache; // the source's; renders restart from its kept first steps
        EditRecipe recipe;
        std::optional<EditRecipe> before; // side by side: rendered on the left of recipe
        GeometryMode mode = GeometryMode::final;
        std::optional<QString> maskID; // the mask the renderer tints
        double scale = 1;
        bool clipHighlights = false;
        bool clipShadows = false;
        std::optional<QRect> region; // zoomed: the part of the render wanted, pixels at scale
        qint64 maskVersion = 0;      // raised when the photo's AI masks come in
        bool operator==(const Request& other) const;
    };
    struct Frame {
        QImage image;
        double scale = 1;
        QPoint offset; // where the image lies in the whole render (a region's corner)
        quint64 generation = 0;
        double renderMs = 0; // how long it took on its worker
        bool isRegion = false; // rendered for a region of a zoomed view, not for the whole photo
    };
    // Renders one request; none when the render fails. Any thread.
    using RenderFunction = std::function<std::optional<QImage>(const Request&)>;

    explicit PreviewRenderer(AppModel& model, RenderFunction render = real(), QObject* parent = nullptr);

    static RenderFunction real();
    // Milliseconds from any fixed point; any thread. Tests script it.
    using Clock = std::function<double()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setRenderFunction(RenderFunction render) { render_ = std::move(render); }

    // Asks for a frame; see the class comment.
    void request(const Request& request);
    // Forgets the last request, so the next one renders even when equal (a new photo, a cleared cache).
    void reset();

    quint64 generation() const { return generation_; }
    bool busy() const { return inFlight_; }
    int rendersStarted() const { return rendersStarted_; }
    // How long the last render took on its worker, for choosing a lower rung while a drag runs.
    double lastRenderMs() const { return lastRenderMs_; }

Q_SIGNALS:
    void frameReady(const lumivale::PreviewRenderer::Frame& frame);
    // A render ended and none waits: busy() is false.
    void idle();
    void repaintRequested();

private:
    void start(const Request& request, quint64 generation);

    AppModel& model_;
    RenderFunction render_;
    Clock clock_;
    std::optional<Request> last_;
    std::optional<std::pair<Request, quint64>> pending_;
    bool inFlight_ = false;
    quint64 generation_ = 0;
    quint64 shownGeneration_ = 0;
    int rendersStarted_ = 0;
    double lastRenderMs_ = 0;
};

} // namespace lumivale
Q_DECLARE_METATYPE(lumivale::PreviewRenderer::Frame)
