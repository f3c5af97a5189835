#pragma once

#include "model/EditRules.h"
#include "model/PreviewRenderer.h"

#include <QPointer>
#include <QWidget>

namespace lumivale {

class EditController;
class PhotoOverlay;
class PreviewView;
class StatusLayer;

// The photo area of the edit screen: the preview with the rendered photo (or the saved thumbnail while
// the original opens), at most one tool over it for the state of the screen, and the status pills and
// notice over both. Frames come from the controller's renderer; while a zoom or pan waits for its frame
// the last one shows magnified.
class EditCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditCanvas(EditController& controller, QWidget* parent = nullptr);

    PreviewView& preview() const { return *preview_; }
    // The tool over the photo (a transparent pan layer when no tool is up).
    QWidget* tool() const { return tool_; }
    EditRules::ToolLayer toolLayer() const { return layer_; }

    // Takes the session's state: tool, placement, status; asks for a frame when the picture changed.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The tool layer over the photo lets the wheel pass; the photo takes it from here.
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuildTool();
    void updateTool();
    void placePreview();
    void showFrame(const PreviewRenderer::Frame& frame);

    EditController& controller_;
    PreviewView* preview_ = nullptr;
    QPointer<QWidget> tool_;
    StatusLayer* status_ = nullptr;
    EditRules::ToolLayer layer_ = EditRules::ToolLayer::pan;
    std::optional<QString> toolMaskID_;
    bool toolBuilt_ = false;
    // The frame on screen: its decode scale, and whether it is a part of the photo.
    double frameScale_ = 1;
    bool frameIsPart_ = false;
    std::optional<PreviewRenderer::Frame> lastWhole_; // the last frame of the whole photo
};

} // namespace lumivale
