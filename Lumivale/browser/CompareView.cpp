/*
 * Keeps a row of photo panes in step with the model's compared ids and turns buttons and keys into
 * changes on the model. Commands such as step and backToLibrary write to the model and touch no
 * pane; the model's signals lead to syncPanes, which checks the wanted ids against order_ and
 * adds, deletes or reorders panes. panes_ finds a pane by id and order_ holds the screen order, so
 * the two must change together. The window title is borrowed while the screen is visible and
 * handed back on hide.
 */
#include "browser/CompareView.h"

#include "browser/KeyGate.h"
#include "browser/MarksBar.h"
#include "controls/Theme.h"
#include "controls/ToolbarButton.h"
#include "model/AppModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

CompareView::CompareView(AppModel& model, QWidget* parent) : CompareView(model, ComparePane::Services::real(), parent) {}

CompareView::CompareView(AppModel& model, ComparePane::Services services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    setFocusPolicy(Qt::StrongFocus);
    build();
    // The pane list depends on the compared ids, the photo records and the mode, so a change to
    // any of the three runs the same sync.
    connect(&model_, &AppModel::compareIDsChanged, this, &CompareView::syncPanes);
    connect(&model_, &AppModel::photosChanged, this, &CompareView::syncPanes);
    connect(&model_, &AppModel::modeChanged, this, &CompareView::syncPanes);
    connect(&model_, &AppModel::selectedIDChanged, this, &CompareView::updateTitle);
    connect(&model_, &AppModel::photosChanged, this, &CompareView::updateTitle);
    // Signals report later changes, so a model that is already in compare mode needs this first
    // pass.
    syncPanes();
}

void CompareView::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 6, 8, 6);
    toolbar->setSpacing(4);
    QToolButton* library = toolbarButton(tr("Library"), QStringLiteral("square.grid.2x2"), tr("Back to the library (Esc)"));
    QToolButton* previous = toolbarButton(tr("Previous"), QStringLiteral("chevron.left"), tr("Choose the photo to the left (←)"));
    QToolButton* next = toolbarButton(tr("Next"), QStringLiteral("chevron.right"), tr("Choose the photo to the right (→)"));
    QToolButton* edit = toolbarButton(tr("Edit"), QStringLiteral("slider.horizontal.3"), tr("Edit the chosen photo (E)"));
    library->setObjectName(QStringLiteral("library"));
    previous->setObjectName(QStringLiteral("previous"));
    next->setObjectName(QStringLiteral("next"));
    edit->setObjectName(QStringLiteral("edit"));
    connect(library, &QToolButton::clicked, this, &CompareView::backToLibrary);
    connect(previous, &QToolButton::clicked, this, [this] { step(-1); });
    connect(next, &QToolButton::clicked, this, [this] { step(1); });
    connect(edit, &QToolButton::clicked, this, &CompareView::editChosen);
    toolbar->addWidget(library);
    toolbar->addStretch();
    toolbar->addWidget(previous);
    toolbar->addWidget(next);
    toolbar->addWidget(edit);
    layout->addLayout(toolbar);

    paneRow_ = new QWidget;
    paneLayout_ = new QHBoxLayout(paneRow_);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    paneLayout_->setSpacing(2);
    layout->addWidget(paneRow_, 1);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::WindowText, Theme::panel().lighter(160));
    divider->setPalette(palette);
    layout->addWidget(divider);

    bottom_ = new QVBoxLayout;
    bottom_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bottom_);
    // In compare the targets are the chosen photo, so the bar shows and sets its marks.
    bottom_->addWidget(new MarksBar(model_));

    addKey(QKeySequence(Qt::Key_Escape), [this] { backToLibrary(); });
    addKey(QKeySequence(Qt::Key_G), [this] { backToLibrary(); });
    addKey(QKeySequence(Qt::Key_Left), [this] { step(-1); });
    addKey(QKeySequence(Qt::Key_Right), [this] { step(1); });
    addKey(QKeySequence(Qt::Key_E), [this] { editChosen(); });
}

void CompareView::editChosen() {
    if (const std::optional<Photo> photo = model_.selectedPhoto()) model_.openInEditor(*photo);
}

// The shortcut fires while focus is on this widget or inside it. Mode and key gate are tested at
// each press, not when the key is added.
void CompareView::addKey(const QKeySequence& key, std::function<void()> action) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
        if (model_.mode() == AppModel::Mode::compare && singleKeysAllowed(model_)) action();
    });
}

std::optional<QString> CompareView::steppedID(const QStringList& ids, const std::optional<QString>& focused, int offset) {
    if (ids.isEmpty()) return std::nullopt;
    const qsizetype n = ids.size();
    const qsizetype found = focused ? ids.indexOf(*focused) : -1;
    const qsizetype i = found < 0 ? 0 : found;
    // The remainder keeps the sign of its left side in C++, hence the added n. With three ids, -1
    // from index 0 gives -1, then 2; +1 from index 2 gives 0.
    return ids[((i + offset) % n + n) % n];
}

QString CompareView::title(const AppModel& model) {
    const std::optional<Photo> photo = model.selectedPhoto();
    if (!photo || photo->fileName.isEmpty()) return tr("Compare");
    return tr("Compare") + QStringLiteral(" — ") + photo->fileName;
}

void CompareView::step(int offset) {
    const QStringList& ids = model_.compareIDs();
    const std::optional<QString> target = steppedID(ids, model_.selectedID(), offset);
    if (!target) return;
    // Starts from the current selection, so photos selected outside the compared set stay selected
    // too. The target is in the selection before it becomes the focused id.
    QSet<QString> selection = model_.selection();
    for (const QString& id : ids) selection.insert(id);
    model_.setSelection(selection);
    model_.setSelectedID(*target);
}

void CompareView::backToLibrary() { model_.setMode(AppModel::Mode::library); }

QList<ComparePane*> CompareView::panes() const {
    QList<ComparePane*> list;
    // The hash has no order of its own. syncPanes gives every id in order_ a pane, so the lookup
    // finds one.
    for (const QString& id : order_) list.append(panes_.value(id));
    return list;
}

void CompareView::syncPanes() {
    // One pane per compared id that has a record, in compareIDs order; none outside compare mode.
    QStringList wanted;
    QHash<QString, Photo> records;
    if (model_.mode() == AppModel::Mode::compare) {
        const QStringList& ids = model_.compareIDs();
        const QSet<QString> compared(ids.begin(), ids.end());
        for (const Photo& photo : model_.photos())
            if (compared.contains(photo.id) && !records.contains(photo.id)) records.insert(photo.id, photo);
        // A repeated id gets one pane, at its first place: ids a, b, a with no record for b give
        // just a.
        for (const QString& id : ids)
            if (records.contains(id) && !wanted.contains(id)) wanted.append(id);
    }
    // Compares ids alone, so an edit to a photo's record neither rebuilds nor reorders the panes.
    if (wanted == order_) return;
    for (auto it = panes_.begin(); it != panes_.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        // erase returns the next entry, which is why the loop header does not advance the
        // iterator. Deleting the widget also takes it out of the row's layout.
        it = panes_.erase(it);
    }
    for (const QString& id : wanted) {
        ComparePane* pane = panes_.value(id);
        if (!pane) {
            pane = new ComparePane(model_, records.value(id), services_, paneRow_);
            panes_.insert(id, pane);
        }
        // Taking out and appending each pane in turn leaves the layout in wanted order, even when
        // kept panes swap places. For a new pane the removal does nothing. Equal stretch shares
        // the width evenly.
        paneLayout_->removeWidget(pane);
        paneLayout_->addWidget(pane, 1);
    }
    order_ = wanted;
    updateTitle();
}

void CompareView::updateTitle() {
    // A hidden screen must not rename the window; showEvent calls this again once it is visible.
    if (model_.mode() != AppModel::Mode::compare || !isVisible()) return;
    const QString current = window()->windowTitle();
    // Remembers a title only if it is not the one put up here. Stepping from one photo to the next
    // therefore keeps the title from before compare, not the last photo's.
    if (current != setTitle_) previousTitle_ = current;
    setTitle_ = title(model_);
    window()->setWindowTitle(setTitle_);
}

void CompareView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!setTitle_.isEmpty() && window()->windowTitle() == setTitle_) window()->setWindowTitle(previousTitle_);
    // Forgetting the title makes the next show record the window's title afresh.
    setTitle_.clear();
}

void CompareView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTitle();
    // The shortcuts need focus within this screen, so without this the keys could do nothing until
    // a click.
    setFocus();
}

} // namespace lumivale
