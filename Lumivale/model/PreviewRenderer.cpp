/*
 * Renders edited photos into screen-ready images on a worker and passes on the frames that are
 * still wanted. request() numbers each new request and either hands it to start() or parks it in
 * pending_; the completion inside start() emits the frame, then starts the parked request or
 * reports idle. real() builds the function the worker runs, with screenImage() as its last
 * conversion. The bookkeeping members have no lock, so request() and the completion must run on
 * the same thread.
 */
#include "model/PreviewRenderer.h"

#include "imageio/ColorProfile.h"
#include "imaging/BufferPool.h"
#include "model/AppModel.h"
#include "render/Renderer.h"

#include <QPainter>
#include <QPointer>
#include <chrono>

namespace lumivale {

// Decides whether request() renders at all: a field that changes the picture but is not compared
// here would leave the old frame up. Source and cache compare by pointer, not by content.
bool PreviewRenderer::Request::operator==(const Request& o) const {
    return source == o.source && cache == o.cache && recipe == o.recipe && before == o.before && mode == o.mode &&
           maskID == o.maskID && scale == o.scale && clipHighlights == o.clipHighlights &&
           clipShadows == o.clipShadows && region == o.region && maskVersion == o.maskVersion;
}

namespace {

// 8-bit sRGB in the layout the screen paints and scales fastest: Qt scales 24-bit RGB smoothly through a
// slow generic path, tens of milliseconds for a fitted frame. The pixels come from the buffer pool: a
// fitted frame is about 11 MB, thousands of fresh pages a frame otherwise.
std::optional<QImage> screenImage(const std::optional<Image>& image) {
    if (!image || image->isEmpty()) return std::nullopt;
    // Widened before multiplying, so the byte count is not computed in int. A width of 3000 gives
    // rows of 12000 bytes.
    const qsizetype stride = qsizetype(image->width()) * 4;
    void* room = imaging::BufferPool::tryTake(std::size_t(stride) * std::size_t(image->height()));
    if (!room) return std::nullopt;
    // The image uses the pool's memory without copying it; the cleanup function gives it back when
    // the last QImage sharing it goes.
    QImage shown(static_cast<uchar*>(room), image->width(), image->height(), stride, QImage::Format_RGB32,
                 [](void* p) { imaging::LargeBufferRelease()(p); }, room);
    // A null image has not taken over the buffer and will not run the cleanup, so it is released
    // by hand.
    if (shown.isNull()) {
        imaging::LargeBufferRelease()(room);
        return std::nullopt;
    }
    ColorProfile::toSrgb32(*image, 0, image->height(), shown.bits(), std::size_t(shown.bytesPerLine()));
    return shown;
}

} // namespace

PreviewRenderer::RenderFunction PreviewRenderer::real() {
    return [](const Request& r) -> std::optional<QImage> {
        if (!r.source) return std::nullopt;
        // Without a cache in the request, an empty one serves this single render.
        PreviewCache fallback;
        PreviewCache& cache = r.cache ? *r.cache : fallback;
        auto finish = [&](std::optional<Image> image) -> std::optional<QImage> {
            // The overlay is made from the rendered image, before screenImage() reduces it to 8
            // bits.
            if (image && (r.clipHighlights || r.clipShadows))
                image = Renderer::clippingOverlay(*image, r.clipHighlights, r.clipShadows);
            return screenImage(image);
        };
        // Side by side ignores the region, mask, mode and clipping flags. Only the after image
        // gets the cache, and if either half fails there is no picture.
        if (r.before) {
            const auto before =
                screenImage(Renderer::render(*r.source, *r.before, GeometryMode::final, std::nullopt, r.scale));
            const auto after =
                screenImage(Renderer::render(*r.source, r.recipe, GeometryMode::final, std::nullopt, r.scale, cache));
            if (!before || !after) return std::nullopt;
            // The after image right of the before one, a gap of 1.2 % of its width between them.
            const int gap = int(std::lround(0.012 * before->width()));
            // Two images 1000 wide get a gap of 12, so the pair is 2012 wide. The taller one sets
            // the height.
            QImage pair(before->width() + gap + after->width(), std::max(before->height(), after->height()),
                        QImage::Format_ARGB32_Premultiplied);
            if (pair.isNull()) return std::nullopt;
            // A new QImage holds undefined pixels, and the gap is never painted over.
            pair.fill(Qt::transparent);
            QPainter painter(&pair);
            painter.drawImage(0, 0, *before);
            painter.drawImage(before->width() + gap, 0, *after);
            return pair;
        }
        if (r.region) {
            const QRect& q = *r.region;
            return finish(Renderer::renderRegion(*r.source, r.recipe, r.mode, r.maskID, r.scale, cache,
                                                 Extent{q.x(), q.y(), q.width(), q.height()}));
        }
        return finish(Renderer::render(*r.source, r.recipe, r.mode, r.maskID, r.scale, cache));
    };
}

PreviewRenderer::PreviewRenderer(AppModel& model, RenderFunction render, QObject* parent)
    : QObject(parent), model_(model), render_(std::move(render)), clock_([] {
          // A steady clock, so a change of the system time cannot distort a duration. Microseconds
          // divided by 1000 keep the fraction: 16667 reads as 16.667 ms.
          return double(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count()) /
                 1000;
      }) {}

void PreviewRenderer::request(const Request& request) {
    // last_ is set when a request is made, not when it finishes, so a repeat of a running or
    // failed request also starts nothing until reset().
    if (last_ && *last_ == request) {
        Q_EMIT repaintRequested();
        return;
    }
    last_ = request;
    ++generation_;
    if (inFlight_) {
        // Overwrites whatever waited. If 2 and 3 arrive while 1 renders, 2 is never rendered and 3
        // follows 1.
        pending_ = std::make_pair(request, generation_);
        return;
    }
    start(request, generation_);
}

// A running or waiting render goes on, but with last_ empty its result is not shown unless a new
// request for the same source comes first.
void PreviewRenderer::reset() { last_.reset(); }

void PreviewRenderer::start(const Request& request, quint64 generation) {
    inFlight_ = true;
    ++rendersStarted_;
    // The renderer may be destroyed while the worker runs, so the work uses only its own copies
    // and the completion checks this pointer.
    QPointer<PreviewRenderer> self(this);
    model_.runForUser(
        [render = render_, clock = clock_, request] {
            const double begun = clock();
            std::optional<QImage> image = render(request);
            return std::make_pair(std::move(image), clock() - begun);
        },
        [self, generation, offset = request.region ? request.region->topLeft() : QPoint(),
         scale = request.scale, isRegion = request.region.has_value(),
         source = request.source](Outcome<std::pair<std::optional<QImage>, double>> outcome) {
            if (!self) return;
            self->inFlight_ = false;
            // Late: a newer frame is up already, or the photo changed meanwhile.
            const bool current = self->last_ && self->last_->source == source;
            if (outcome.ok()) self->lastRenderMs_ = outcome.value->second;
            if (current && generation > self->shownGeneration_) {
                // A failed render shows nothing for this frame: an empty image.
                self->shownGeneration_ = generation;
                QImage image = outcome.ok() && outcome.value->first ? *outcome.value->first : QImage();
                Q_EMIT self->frameReady(Frame{std::move(image), scale, offset, generation,
                                              outcome.ok() ? outcome.value->second : 0, isRegion});
            }
            if (self->pending_) {
                // Copied out before the reset, and started under the generation it received in
                // request().
                const auto [next, nextGeneration] = *self->pending_;
                self->pending_.reset();
                self->start(next, nextGeneration);
            } else {
                Q_EMIT self->idle();
            }
        });
}

} // namespace lumivale
