/*
 * Builds the edit screen round a session and a controller it owns. Buttons and window shortcuts
 * call the controller; its changed signal schedules refresh(), which reads the state back into the
 * toolbar, strip, panel, rail and canvas. A move of the view skips that and goes straight to the
 * canvas. The controller must exist before the widgets that take it, start after its signals are
 * connected, and outlast those widgets. While shown, the screen also borrows the window's title
 * and keeps a hold on the buffer pool.
 */
#include "edit/EditView.h"

#include "browser/KeyGate.h"
#include "browser/MarksBar.h"
#include "controls/DesktopKeys.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "controls/ToolbarButton.h"
#include "edit/EditCanvas.h"
#include "edit/Filmstrip.h"
#include "edit/ToolRail.h"
#include "model/AppModel.h"
#include "model/Debouncer.h"
#include "model/EditController.h"
#include "model/EditSession.h"
#include "panel/AdjustPanel.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// A Plain frame line is drawn in the palette's WindowText colour, so the divider gets its colour
// there: the panel colour at 1.6 times its brightness.
QFrame* divider(Qt::Orientation orientation) {
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Theme::panel().lighter(160));
    line->setPalette(palette);
    return line;
}

// The name becomes the object name by which EditView::toolbarButton() finds the button, so the
// names in buildToolbar() and refresh() must match.
QToolButton* toolButton(const QString& name, const QString& title, const QString& symbol, const QString& help,
                        bool checkable) {
    QToolButton* button = toolbarButton(title, symbol, help);
    button->setObjectName(name);
    button->setCheckable(checkable);
    return button;
}

// Keeps the thumbnails toggle over the trailing end of the marks bar.
class TogglePlacer : public QObject {
public:
    // The filter is a child of the host, so it is deleted with the host and needs no other owner.
    TogglePlacer(QWidget* host, QWidget* toggle) : QObject(host), toggle_(toggle) { host->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* host = static_cast<QWidget*>(watched);
            // The toggle is in no layout, so each resize of the bar places it: 6 pixels from the
            // right edge, centred in height. In a bar 800 by 36 the 30 by 28 button goes to (764,
            // 4).
            toggle_->move(host->width() - 6 - toggle_->width(), (host->height() - toggle_->height()) / 2);
            toggle_->raise();
        }
        // False lets the bar handle its own resize as well.
        return false;
    }

private:
    QWidget* toggle_;
};

} // namespace

QString EditView::filmstripToggleHelp(bool hidden) {
    return hidden ? QStringLiteral("Show the thumbnails (T)") : QStringLiteral("Hide the thumbnails (T)");
}

EditView::EditView(AppModel& model, std::unique_ptr<EditSession> session, double padding,
                   std::shared_ptr<Debouncer> debouncer, QWidget* parent)
    : QWidget(parent), model_(model), session_(std::move(session)) {
    // A click on the photo or the rail (which take no focus themselves) gives the screen the keyboard,
    // ending any typing in the panel.
    setFocusPolicy(Qt::ClickFocus);
    // The session parameter has been moved from, so the controller gets the member. session_ is
    // declared before controller_ and is therefore destroyed after it.
    controller_ = std::make_unique<EditController>(model_, *session_, std::move(debouncer));
    controller_->setPadding(padding);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    toolbar_ = new QWidget;
    buildToolbar(toolbar_);
    outer->addWidget(toolbar_);
    outer->addWidget(divider(Qt::Horizontal));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row, 1);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    canvas_ = new EditCanvas(*controller_);
    // Only the canvas stretches in this column, so the height a hidden filmstrip gives up goes to
    // the photo.
    column->addWidget(canvas_, 1);
    column->addWidget(divider(Qt::Horizontal));
    auto* marks = new MarksBar(model_);
    filmstripToggle_ = new QToolButton(marks);
    filmstripToggle_->setObjectName(QStringLiteral("filmstripToggle"));
    filmstripToggle_->setAutoRaise(true);
    filmstripToggle_->setFixedSize(30, 28);
    // Neither a click nor Tab moves the keyboard to the toggle.
    filmstripToggle_->setFocusPolicy(Qt::NoFocus);
    connect(filmstripToggle_, &QToolButton::clicked, this, [this] { controller_->toggleFilmstrip(); });
    new TogglePlacer(marks, filmstripToggle_);
    column->addWidget(marks);
    filmstrip_ = new Filmstrip(model_);
    column->addWidget(filmstrip_);
    row->addLayout(column, 1);

    panelDivider_ = divider(Qt::Vertical);
    row->addWidget(panelDivider_);
    panel_ = new AdjustPanel(model_, *session_);
    panel_->setObjectName(QStringLiteral("panel"));
    panel_->setFixedWidth(panelWidth);
    row->addWidget(panel_);
    railDivider_ = divider(Qt::Vertical);
    row->addWidget(railDivider_);
    rail_ = new ToolRail(*controller_);
    row->addWidget(rail_);

    addKeys();
    // A change of state waits for the event loop, and refreshNow() runs the same refresh at once.
    // A moved view needs nothing but the canvas, so it calls that directly and leaves the other
    // widgets alone.
    connect(controller_.get(), &EditController::changed, this, [this] { refreshLater_.schedule(); });
    connect(controller_.get(), &EditController::viewMoved, canvas_, &EditCanvas::refresh);
    connect(&model_, &AppModel::selectedIDChanged, this, &EditView::updateTitle);
    connect(&model_, &AppModel::photosChanged, this, &EditView::updateTitle);
    // Started only once the signals are connected, so that whatever it reports is heard; the
    // direct refresh() then gives the widgets their first state.
    controller_->start();
    refresh();
}

EditView::~EditView() {
    // The widgets call the controller while they go (a drag ends): they go first.
    delete canvas_;
    // Deleting a child takes it out of its parent's list, so the QWidget destructor does not
    // delete it again. The other widgets are left to that destructor, which runs after controller_
    // and session_ are gone.
    delete rail_;
    delete panel_;
    canvas_ = nullptr;
    rail_ = nullptr;
    panel_ = nullptr;
}

QWidget& EditView::panel() const { return *panel_; }

void EditView::buildToolbar(QWidget* bar) {
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    auto* library = toolButton(QStringLiteral("library"), tr("Library"), QStringLiteral("square.grid.2x2"),
                               tr("Back to the library (Esc)"), false);
    // A click flips a checkable button by itself before the controller is called; refresh() then
    // overwrites the check with the session's value.
    auto* before = toolButton(QStringLiteral("before"), tr("Before"), QStringLiteral("circle.lefthalf.filled"),
                              tr("Show the photo without its edits (\\)"), true);
    auto* sideBySide = toolButton(QStringLiteral("sideBySide"), tr("Side by Side"), QStringLiteral("rectangle.split.2x1"),
                                  tr("Before and after, next to each other (Y)"), true);
    auto* zoom = toolButton(QStringLiteral("zoom"), tr("100%"), QStringLiteral("1.magnifyingglass"),
                            desktopKeys(tr("Zoom to 100% or back to fit (Z, or double-click the photo). Pinch, ⌘-scroll, "
                                           "⌘\u2212 and ⌘= zoom; scroll moves around.")),
                            true);
    auto* hidePanel = toolButton(QStringLiteral("hidePanel"), tr("Hide Panel"), QStringLiteral("sidebar.right"),
                                 tr("Hide the side panel to see the photo larger (Tab)"), true);
    auto* exportButton = toolButton(QStringLiteral("export"), tr("Export"), QStringLiteral("square.and.arrow.up"),
                                    desktopKeys(tr("Export a JPEG (⌘E)")), false);
    connect(library, &QToolButton::clicked, this, [this] { controller_->backToLibrary(); });
    connect(before, &QToolButton::clicked, this, [this] { controller_->toggleBefore(); });
    connect(sideBySide, &QToolButton::clicked, this, [this] { controller_->toggleSideBySide(); });
    connect(zoom, &QToolButton::clicked, this, [this] { controller_->toggleZoom(); });
    connect(hidePanel, &QToolButton::clicked, this, [this] { controller_->togglePanel(); });
    connect(exportButton, &QToolButton::clicked, this, [this] { controller_->showExport(); });
    layout->addWidget(library);
    layout->addStretch(1);
    for (QToolButton* b : {before, sideBySide, zoom, hidePanel, exportButton}) layout->addWidget(b);
}

// Null for a name that no button in the toolbar has.
QToolButton* EditView::toolbarButton(const QString& name) const { return toolbar_->findChild<QToolButton*>(name); }

void EditView::addKeys() {
    // The window's keys, as the library's: they act wherever the keyboard is in the window (nowhere after a
    // field commits, on the menu bar after a menu closes) and never inside a popup or a sheet.
    for (const EditController::Key& key : EditController::keys()) {
        auto* shortcut = new QShortcut(key.sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        // The action is copied into the lambda because key lasts only for one turn of the loop.
        // Mode and permission are tested at each press, since both can change after the shortcut
        // is made.
        connect(shortcut, &QShortcut::activated, this, [this, action = key.action] {
            if (model_.mode() == AppModel::Mode::edit && singleKeysAllowed(model_)) action(*controller_);
        });
    }
    // The filter sits on the application because the keys to hold back go to other widgets, popups
    // included. eventFilter() is therefore called for a great many events and must turn the
    // unrelated ones away first.
    qApp->installEventFilter(this);
}

bool EditView::eventFilter(QObject* watched, QEvent* event) {
    // A key the screen may not act on now stays with the widget that has the keyboard instead of being
    // swallowed by the shortcut: a typing field (Tab moves to the next field) or an open popup (Esc closes
    // only the list; without this the shortcut took the same Esc and left the screen).
    if (event->type() != QEvent::ShortcutOverride || !isVisible() || !watched->isWidgetType()) return false;
    // The receiving widget's window decides. In this window keys are held back only while single
    // keys are not allowed; in a popup they are held back regardless; for another kind of window
    // the filter does nothing.
    const QWidget* holder = static_cast<QWidget*>(watched)->window();
    if ((holder == window() && !singleKeysAllowed(model_)) || holder->windowType() == Qt::Popup) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The combination includes the modifiers, so a plain E does not match a shortcut on ⌘E.
        const QKeySequence pressed(key->keyCombination());
        for (const EditController::Key& k : EditController::keys())
            if (k.sequence == pressed) {
                // Qt offers a key as ShortcutOverride before it tries the shortcuts. Accepting it
                // makes Qt send an ordinary key press to the widget instead.
                event->accept();
                return true;
            }
    }
    return false;
}

void EditView::refresh() {
    const EditSession& s = *session_;
    const bool modal = model_.modalActive();
    // setChecked() emits toggled but not clicked, and the actions hang on clicked, so showing the
    // state here cannot trigger them again.
    auto set = [this](const char* name, bool checked, bool enabled) {
        if (QToolButton* b = toolbarButton(QString::fromLatin1(name))) {
            b->setChecked(checked);
            b->setEnabled(enabled);
        }
    };
    set("library", false, !modal);
    set("before", s.showBefore(), !modal);
    set("sideBySide", s.sideBySide(), true);
    set("zoom", s.zoom().has_value(), !modal);
    set("hidePanel", s.panelHidden(), !modal);
    const bool hidden = controller_->filmstripHidden();
    // Showing the strip runs its showEvent(), which centres the selected photo and asks for
    // thumbnails.
    filmstrip_->setVisible(!hidden);
    filmstripToggle_->setIcon(Icons::symbol(hidden ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"),
                                            Theme::secondaryText()));
    filmstripToggle_->setToolTip(filmstripToggleHelp(hidden));
    // The casts give the braced list one element type. The rail and both dividers go with the
    // panel, leaving their width to the canvas.
    for (QWidget* w : {panelDivider_, static_cast<QWidget*>(panel_), railDivider_, static_cast<QWidget*>(rail_)})
        w->setVisible(!s.panelHidden());
    rail_->refresh();
    canvas_->refresh();
    updateTitle();
}

void EditView::updateTitle() {
    if (model_.mode() != AppModel::Mode::edit || !isVisible()) return;
    const QString current = window()->windowTitle();
    // A title other than the one set here last came from elsewhere and is the one to restore.
    // Coming from "Library", the first photo's title stores "Library"; at the next photo the
    // window still shows the title set here, so "Library" is kept.
    if (current != setTitle_) previousTitle_ = current;
    setTitle_ = controller_->windowTitle();
    window()->setWindowTitle(setTitle_);
}

void EditView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An existing hold is kept if a show comes without a hide before it; hideEvent() releases it.
    if (!bufferHold_) bufferHold_.emplace();
    updateTitle();
    setFocus();
}

void EditView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    bufferHold_.reset();
    // The old title returns only if the window still shows the one set here; a title set by others
    // meanwhile stays.
    if (!setTitle_.isEmpty() && window()->windowTitle() == setTitle_) window()->setWindowTitle(previousTitle_);
    // Cleared so that the next show takes the window's title at that time as the one to restore.
    setTitle_.clear();
}

} // namespace lumivale
