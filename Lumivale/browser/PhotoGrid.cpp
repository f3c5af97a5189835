/*
 * Paints the model's visible photos as cells and turns mouse input into calls on the model.
 * relayout rebuilds layout_ from the viewport width, thumbnail size and photo count, then sets the
 * scroll range and tells the loader which photos are wanted; a loaded thumbnail comes back as a
 * repaint of its cell. Layout rectangles are in content coordinates, which differ from viewport
 * ones by top(), so painting, hit-testing and tool tips convert between the two. Photos are read
 * from the model by index, which is why loops over cells stop at photoCount.
 */
#include "browser/PhotoGrid.h"

#include "browser/GridCell.h"
#include "browser/ThumbnailLoader.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace lumivale {

PhotoGrid::PhotoGrid(AppModel& model, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), loader_(new ThumbnailLoader(model, this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Keys belong to the library screen; a click must not take the keyboard away from it.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(false);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Theme::background());
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);

    connect(loader_, &ThumbnailLoader::loaded, this, &PhotoGrid::repaintCell);
    // This signal names the photos concerned, so only their cells are repainted; those in the list
    // further down repaint the whole viewport.
    connect(&model_, &AppModel::photosUpdated, this, &PhotoGrid::repaintCells);
    connect(&model_, &AppModel::thumbSizeChanged, this, &PhotoGrid::relayout);
    connect(&model_, &AppModel::selectedIDChanged, this, &PhotoGrid::followFocus);
    // What the cells show of the model.
    for (auto signal : {&AppModel::selectionChanged, &AppModel::selectedIDChanged, &AppModel::offlineFoldersChanged,
                        &AppModel::recipesChanged, &AppModel::collectionsChanged, &AppModel::stacksOnChanged,
                        &AppModel::stackSizeChanged, &AppModel::openStacksChanged, &AppModel::bestIDsChanged,
                        &AppModel::similarIDsChanged, &AppModel::blinkIDsChanged, &AppModel::softIDsChanged,
                        &AppModel::filterChanged, &AppModel::rawUnreadableChanged})
        connect(&model_, signal, viewport(), qOverload<>(&QWidget::update));
}

PhotoGrid::~PhotoGrid() = default;

void PhotoGrid::refreshList() { relayout(); }

// Until the screen's refresh lays the grid out again, the model's list may be shorter than the layout.
int PhotoGrid::photoCount() const { return int(std::min<qsizetype>(layout_.cellCount(), model_.visibleCount())); }

const Photo& PhotoGrid::photoAt(int index) const { return model_.visibleAt(index); }

int PhotoGrid::indexOf(const QString& id) const {
    // A row past the layout becomes -1, and a negative row passes through as it is; callers test
    // for less than zero.
    const qsizetype row = model_.visibleRow(id);
    return row < photoCount() ? int(row) : -1;
}

void PhotoGrid::relayout() {
    const double caption = QFontMetricsF(Theme::captionFont()).height();
    layout_ = GridLayout(viewport()->width(), model_.thumbSize(), int(model_.visibleCount()), caption);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Rounded up so the last row can be scrolled fully into view: content 1500.4 high in a
    // viewport of 600 gives a maximum of 901. The new layout must be in place by now, as a change
    // of range can move the scroll position or show the bar, which leads back into this class.
    bar->setRange(0, std::max(0, int(std::ceil(layout_.contentHeight())) - viewport()->height()));
    // Needed even after setRange, because scrollContentsBy runs only when the scroll position
    // changes.
    updateWanted();
    viewport()->update();
}

double PhotoGrid::top() const { return verticalScrollBar()->value(); }

QRectF PhotoGrid::contentRect(int index) const { return layout_.cellRect(index); }

QRect PhotoGrid::visualRect(const QString& id) const {
    const int at = indexOf(id);
    if (at < 0) return {};
    return contentRect(at).translated(0, -top()).toAlignedRect();
}

int PhotoGrid::indexAt(QPoint point) const {
    const int index = layout_.indexAt(point.x(), point.y() + top());
    // The layout may still have a cell here for a photo the model no longer lists.
    return index < photoCount() ? index : -1;
}

void PhotoGrid::updateWanted() {
    // The screen's cells first, then a couple of rows below and above.
    const double height = viewport()->height();
    const int count = photoCount();
    const auto [first, shownEnd] = layout_.cellsIn(top(), top() + height);
    const int end = std::min(shownEnd, count);
    const int extra = prefetchRows * layout_.columns().count;
    QList<Photo> wanted;
    // When the list has shrunk, end can lie before first, hence the floor of zero.
    wanted.reserve(std::max(0, end - first) + 2 * extra);
    for (int i = first; i < end; ++i) wanted.append(photoAt(i));
    for (int i = end; i < std::min(count, end + extra); ++i) wanted.append(photoAt(i));
    // Upwards from the screen, nearest first. With 5 columns, 100 photos and cells 20 to 39 on
    // screen, the order is 20 to 39, 40 to 49, then 19 down to 10.
    for (int i = std::min(first, count) - 1; i >= std::max(0, first - extra); --i) wanted.append(photoAt(i));
    loader_->setWanted(wanted);
}

void PhotoGrid::repaintCells(const QSet<QString>& ids) {
    const auto [first, shownEnd] = layout_.cellsIn(top(), top() + viewport()->height());
    const int end = std::min(shownEnd, photoCount());
    // Walks the cells on screen rather than the ids, so a large set costs no more than a screenful
    // of lookups.
    for (int i = first; i < end; ++i)
        if (ids.contains(photoAt(i).id)) viewport()->update(contentRect(i).translated(0, -top()).toAlignedRect());
}

void PhotoGrid::repaintCell(const QString& id) {
    const QRect rect = visualRect(id);
    if (!rect.isEmpty() && rect.intersects(viewport()->rect())) viewport()->update(rect);
}

void PhotoGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    // QRect's bottom() is the last row of pixels inside it, so 1 is added to get the edge: a
    // rectangle 100 high from 0 has bottom 99.
    const auto [first, shownEnd] = layout_.cellsIn(top() + dirty.top(), top() + dirty.bottom() + 1);
    const int end = std::min(shownEnd, photoCount());
    // From here cells are painted in content coordinates; the test against dirty has to shift them
    // back.
    painter.translate(0, -top());
    for (int i = first; i < end; ++i) {
        const QRectF cell = contentRect(i);
        // cellsIn selects by height only, so cells beside the dirty area are dropped here.
        if (!cell.translated(0, -top()).intersects(dirty)) continue;
        const Photo& photo = photoAt(i);
        GridCell::paint(painter, photo, GridCell::look(model_, photo, loader_->failed(photo.id)), cell, layout_.boxHeight(),
                        [this, &photo](QSize box) -> const QImage* {
                            const QImage* full = loader_->image(photo.id);
                            // Null tells the cell that the loader has no image for this photo.
                            if (!full) return nullptr;
                            const QSizeF fitted = GridCell::fittedSize(full->size().toSizeF(), QSizeF(box));
                            return loader_->scaled(photo.id, fitted.toSize());
                        });
    }
}

void PhotoGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void PhotoGrid::scrollContentsBy(int, int) {
    // The deltas are not used: the new position is read through top(), and the viewport is
    // repainted whole.
    updateWanted();
    viewport()->update();
}

void PhotoGrid::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!centreOnShow_) return;
    centreOnShow_ = false;
    // centreOn relies on the cell positions and the scroll range, so both are brought up to date
    // first. centreOnShow_ starts out true, so the first show takes this path too.
    relayout();
    if (model_.selectedID()) centreOn(*model_.selectedID());
}

void PhotoGrid::centreOn(const QString& id) {
    const int at = indexOf(id);
    if (at < 0) return;
    const QRectF cell = contentRect(at);
    // The scroll bar limits the value to its range, so cells near either end come only as close to
    // the middle as it allows.
    verticalScrollBar()->setValue(int(cell.center().y() - viewport()->height() / 2.0));
}

void PhotoGrid::ensureVisible(const QString& id) {
    const int at = indexOf(id);
    if (at < 0) return;
    const QRectF cell = contentRect(at);
    const double viewTop = top(), viewBottom = top() + viewport()->height();
    // Rounding down here and up below keeps a fraction of a pixel from being cut off: a bottom at
    // 1000.4 in a viewport of 600 scrolls to 401, not 400.
    if (cell.top() < viewTop) verticalScrollBar()->setValue(int(std::floor(cell.top())));
    else if (cell.bottom() > viewBottom) verticalScrollBar()->setValue(int(std::ceil(cell.bottom() - viewport()->height())));
}

void PhotoGrid::followFocus() {
    if (const auto& id = model_.selectedID()) ensureVisible(*id);
}

void PhotoGrid::mousePressEvent(QMouseEvent* event) {
    pressed_ = indexAt(event->position().toPoint());
    pressAt_ = event->position().toPoint();
    if (pressed_ < 0 || event->button() != Qt::LeftButton) return;
    // A copy, so it stays usable while toggleStack or select changes the model.
    const Photo photo = photoAt(pressed_);
    const GridCell::Look look = GridCell::look(model_, photo);
    const QPointF content(pressAt_.x(), pressAt_.y() + top());
    if (const auto button = GridCell::stackButton(look, contentRect(pressed_)); button && button->contains(content)) {
        // The press is used up by the stack button, so moving on from it must not start a drag.
        pressed_ = -1;
        model_.toggleStack(photo.id);
        return;
    }
    // Other modifiers, such as Alt, are dropped before select sees them.
    Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    model_.select(photo, modifiers);
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair has selected the photo already.
    const int index = indexAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton) return;
    // Keeps a move with the button still down from dragging the photo that is being opened.
    pressed_ = -1;
    model_.openInEditor(Photo(photoAt(index)));
}

void PhotoGrid::mouseMoveEvent(QMouseEvent* event) {
    // The list may have shrunk since the press, so the index is checked again before use.
    if (pressed_ < 0 || pressed_ >= photoCount() || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    const QStringList ids = GridCell::dragPayload(model_, photoAt(pressed_));
    // Cleared before exec, which runs its own event loop until the drop; the release that ends the
    // drag may not arrive here. Qt deletes the drag object afterwards.
    pressed_ = -1;
    auto* drag = new QDrag(this);
    drag->setMimeData(GridCell::mimeData(ids));
    drag->exec(Qt::CopyAction);
}

void PhotoGrid::mouseReleaseEvent(QMouseEvent*) { pressed_ = -1; }

void PhotoGrid::contextMenuEvent(QContextMenuEvent* event) {
    const int index = indexAt(event->pos());
    if (index < 0) return;
    QMenu* menu = GridCell::contextMenu(model_, Photo(photoAt(index)), fileManager_, this);
    // popup returns at once, so the menu outlives this method and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PhotoGrid::keyPressEvent(QKeyEvent* event) {
    // No scrolling by arrow keys, Space or type-ahead here: the library screen owns the keys.
    event->ignore();
}

bool PhotoGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        QString text;
        if (index >= 0) {
            const Photo& photo = photoAt(index);
            // The pointer is shifted into content coordinates to match contentRect.
            text = GridCell::toolTipAt(photo, GridCell::look(model_, photo, loader_->failed(photo.id)), contentRect(index), layout_.boxHeight(),
                                       QPointF(help->pos().x(), help->pos().y() + top()));
        }
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace lumivale
