#include "edit/EditCanvas.h"

#include "controls/PreviewView.h"
#include "edit/BrushOverlay.h"
#include "edit/ColorPickOverlay.h"
#include "edit/CropOverlay.h"
#include "edit/GradientDrawOverlay.h"
#include "edit/HealOverlay.h"
#include "edit/MaskOverlay.h"
#include "edit/PanLayer.h"
#include "edit/StatusLayer.h"
#include "model/AppModel.h"
#include "model/EditController.h"
#include "model/EditSession.h"

#include <QResizeEvent>

namespace lumivale {

using EditRules::ToolLayer;

EditCanvas::EditCanvas(EditController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setMinimumSize(200, 160);
    preview_ = new PreviewView(this);
    preview_->setPadding(controller_.padding());
    preview_->onScroll = [this](QSizeF delta) { controller_.scrollBy(delta); };
    preview_->onMagnify = [this](double factor) { controller_.zoomBy(factor); };
    status_ = new StatusLayer(this);
    // A handle, spot, stroke or line held while the photo changes lets go on its own photo.
    connect(&controller_.model(), &AppModel::gestureCut, this, [this] {
        if (auto* overlay = qobject_cast<PhotoOverlay*>(tool_.data())) overlay->endDrag();
    });
    connect(&controller_.renderer(), &PreviewRenderer::frameReady, this, &EditCanvas::showFrame);
    connect(&controller_.renderer(), &PreviewRenderer::repaintRequested, preview_, qOverload<>(&QWidget::update));
    rebuildTool();
}

void EditCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    preview_->setGeometry(rect());
    if (tool_) tool_->setGeometry(rect());
    status_->setGeometry(rect());
    status_->raise();
    controller_.setDisplayScale(preview_->displayScale());
    controller_.setViewSize(QSizeF(size()));
    refresh();
}

void EditCanvas::wheelEvent(QWheelEvent* event) { preview_->takeWheel(event); }

void EditCanvas::refresh() {
    EditSession& session = controller_.session();
    const ToolLayer layer = controller_.toolLayer();
    const auto maskID = controller_.shapeMaskID();
    if (!toolBuilt_ || layer != layer_ || maskID != toolMaskID_) {
        layer_ = layer;
        toolMaskID_ = maskID;
        rebuildTool();
    }
    updateTool();
    placePreview();
    const bool sideBySide = controller_.sideBySideActive();
    status_->show(EditRules::leadingPills(session.showBefore(), sideBySide),
                  EditRules::trailingPills(sideBySide, session.findingMasks(), session.zoom()), controller_.notice());
    if (!session.source()) {
        // The saved thumbnail stands in while the original opens (or when it cannot), unless it is older
        // than the photo's recipe.
        AppModel& model = controller_.model();
        const auto id = model.selectedID();
        const QImage* thumb =
            id && !model.staleThumbs().contains(*id) ? model.thumbCache().object(*id) : nullptr;
        preview_->setImage(thumb ? std::optional<QImage>(*thumb) : std::nullopt);
        preview_->setBackdrop(std::nullopt);
        lastWhole_.reset();
        frameIsPart_ = false;
        return;
    }
    controller_.setViewSize(QSizeF(size()));
    controller_.requestFrame();
}

void EditCanvas::placePreview() {
    const auto zoom = controller_.session().zoom();
    if (!zoom) {
        preview_->setPixelScale(std::nullopt);
        // At fit a part of the photo cannot stand for it: the last whole frame does until the new one comes.
        if (frameIsPart_ && lastWhole_) {
            preview_->setImage(lastWhole_->image);
            frameScale_ = lastWhole_->scale;
            frameIsPart_ = false;
        }
    } else {
        // The frame on screen, drawn at its own decode scale: magnified until the sharper one comes.
        preview_->setPixelScale(*zoom / (frameScale_ > 0 ? frameScale_ : 1.0));
    }
    preview_->setPan(controller_.session().pan());
}

void EditCanvas::showFrame(const PreviewRenderer::Frame& frame) {
    frameScale_ = frame.scale;
    if (frame.image.isNull()) {
        preview_->setImage(std::nullopt);
        frameIsPart_ = false;
        placePreview();
        return;
    }
    // A region's frame lies at its place in the whole photo at its own scale, whatever the zoom is by now;
    // only a frame that covers the whole photo may stand for it.
    const auto output = controller_.outputSize();
    const QSize whole = output ? QSize(int(std::ceil(output->width() * frame.scale)),
                                       int(std::ceil(output->height() * frame.scale)))
                               : QSize();
    const bool part = output && frame.isRegion &&
                      (!frame.offset.isNull() || frame.image.width() + 1 < whole.width() ||
                       frame.image.height() + 1 < whole.height());
    if (part) {
        // The last whole frame fills in around the part, at the same scale, until the part covers the view.
        preview_->setBackdrop(lastWhole_ ? std::optional<QImage>(lastWhole_->image) : std::nullopt);
        preview_->setImagePart(frame.image, whole, frame.offset);
    } else {
        preview_->setImage(frame.image);
        lastWhole_ = frame;
    }
    frameIsPart_ = part;
    placePreview();
}

void EditCanvas::rebuildTool() {
    toolBuilt_ = true;
    if (tool_) {
        // A tool may be the one whose event led here: it goes once the event is over.
        tool_->hide();
        tool_->deleteLater();
    }
    EditController& c = controller_;
    QWidget* tool = nullptr;
    switch (layer_) {
    case ToolLayer::crop: {
        auto* crop = new CropOverlay(this);
        crop->readCrop = [&c] { return c.crop(); };
        crop->writeCrop = [&c](const CropRect& r) { c.setCrop(r); };
        crop->onBegin = [&c] { c.checkpoint(); };
        tool = crop;
        break;
    }
    case ToolLayer::heal: {
        auto* heal = new HealOverlay(this);
        heal->readSpots = [&c] { return c.spots(); };
        heal->writeSpots = [&c](const std::vector<Spot>& spots) { c.setSpots(spots); };
        heal->readSelected = [&c] { return c.selectedSpot(); };
        heal->writeSelected = [&c](std::optional<int> index) { c.setSelectedSpot(index); };
        heal->onBegin = [&c] { c.checkpoint(); };
        tool = heal;
        break;
    }
    case ToolLayer::brush: {
        auto* brush = new BrushOverlay(this);
        brush->readMask = [&c] { return c.shapeMask(); };
        brush->writeMask = [&c](const Mask& mask) { c.setShapeMask(mask); };
        brush->onBegin = [&c] { c.checkpoint(); };
        tool = brush;
        break;
    }
    case ToolLayer::gradientDraw: {
        auto* draw = new GradientDrawOverlay(this);
        draw->readMask = [&c] { return c.shapeMask(); };
        draw->writeMask = [&c](const Mask& mask) { c.setShapeMask(mask); };
        draw->onDrawing = [&c](bool on) { c.drawing(on); };
        tool = draw;
        break;
    }
    case ToolLayer::maskHandles: {
        auto* handles = new MaskOverlay(this);
        handles->readMask = [&c] { return c.shapeMask(); };
        handles->writeMask = [&c](const Mask& mask) { c.setShapeMask(mask); };
        handles->onBegin = [&c] { c.checkpoint(); };
        tool = handles;
        break;
    }
    case ToolLayer::colorMask:
    case ToolLayer::pickWhite:
    case ToolLayer::pickPoint: {
        auto* pick = new ColorPickOverlay(this);
        const ToolLayer layer = layer_;
        pick->onPick = [&c, layer](double x, double y) {
            if (layer == ToolLayer::pickWhite) c.pickWhite(x, y);
            else if (layer == ToolLayer::pickPoint) c.pickPoint(x, y);
            else c.pickMaskColor(x, y);
        };
        tool = pick;
        break;
    }
    case ToolLayer::pan: {
        auto* pan = new PanLayer(this);
        pan->onDrag = [&c](QSizeF t) { c.dragPan(t); };
        pan->onDragEnd = [&c] { c.endDragPan(); };
        pan->onDoubleClick = [&c] { c.toggleZoom(); };
        tool = pan;
        break;
    }
    }
    tool_ = tool;
    tool->setGeometry(rect());
    tool->show();
    status_->raise();
}

void EditCanvas::updateTool() {
    auto* overlay = qobject_cast<PhotoOverlay*>(tool_.data());
    if (!overlay) return;
    EditSession& s = controller_.session();
    overlay->setPadding(controller_.padding());
    overlay->setFrame(controller_.zoomedFrame());
    switch (layer_) {
    case ToolLayer::crop: {
        auto* crop = static_cast<CropOverlay*>(overlay);
        crop->setAspect(controller_.cropFrameAspect());
        crop->setLockedAspect(controller_.lockedCropAspect());
        crop->setGuide(rawValue(s.cropGuide()));
        break;
    }
    case ToolLayer::heal:
        overlay->setAspect(controller_.sourceAspect());
        static_cast<HealOverlay*>(overlay)->setBrush(s.brushSize() / 100, s.healFeather(), s.healOpacity());
        break;
    case ToolLayer::brush:
        overlay->setAspect(controller_.sourceAspect());
        static_cast<BrushOverlay*>(overlay)->setBrush(s.maskBrushSize() / 100, s.maskErase(), s.maskBrushFlow());
        break;
    case ToolLayer::colorMask:
    case ToolLayer::gradientDraw:
    case ToolLayer::maskHandles: overlay->setAspect(controller_.sourceAspect()); break;
    case ToolLayer::pickWhite:
    case ToolLayer::pickPoint: overlay->setAspect(controller_.pickAspect()); break;
    case ToolLayer::pan: break;
    }
    overlay->update();
}

} // namespace lumivale
