#pragma once

#include "controls/RefreshLater.h"
#include "imaging/BufferPool.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QToolButton;

namespace lumivale {

class AdjustPanel;
class AppModel;
class Debouncer;
class EditCanvas;
class EditController;
class EditSession;
class Filmstrip;
class ToolRail;

// The single-photo edit screen: the canvas, the marks bar with the thumbnails toggle, the filmstrip, the
// side panel and the tool rail, the toolbar and the single keys. It shows the controller's state and calls
// its actions; the root view makes one with a new session on each entry into edit mode.
class EditView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    // The session and the controller live as long as the view.
    EditView(AppModel& model, std::unique_ptr<EditSession> session, double padding = 20,
             std::shared_ptr<Debouncer> debouncer = nullptr, QWidget* parent = nullptr);
    ~EditView() override;

    EditController& controller() const { return *controller_; }
    EditSession& session() const { return *session_; }
    EditCanvas& canvas() const { return *canvas_; }
    Filmstrip* filmstrip() const { return filmstrip_; }
    ToolRail& rail() const { return *rail_; }
    // Brings the widgets up to the state now, without waiting for the event loop.
    void refreshNow() { refreshLater_.run(); }
    // The side panel.
    QWidget& panel() const;
    AdjustPanel& adjustPanel() const { return *panel_; }
    QToolButton* toolbarButton(const QString& name) const;

    // The thumbnails toggle's help text for the strip's state.
    static QString filmstripToggleHelp(bool hidden);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildToolbar(QWidget* bar);
    void addKeys();
    void refresh();
    void updateTitle();

    AppModel& model_;
    std::unique_ptr<EditSession> session_;
    std::unique_ptr<EditController> controller_;
    EditCanvas* canvas_ = nullptr;
    Filmstrip* filmstrip_ = nullptr;
    QToolButton* filmstripToggle_ = nullptr;
    AdjustPanel* panel_ = nullptr;
    QWidget* panelDivider_ = nullptr;
    QWidget* railDivider_ = nullptr;
    ToolRail* rail_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QString setTitle_, previousTitle_;
    RefreshLater refreshLater_{this, [this] { refresh(); }};
    // Frame and region buffers are reused while the screen is shown.
    std::optional<imaging::BufferPool::Hold> bufferHold_;
};

} // namespace lumivale
