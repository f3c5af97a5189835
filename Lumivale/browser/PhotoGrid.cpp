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

void PhotoGrid::setPhotos(const QList<Photo>& photos) {
    const bool same = photos.constData() == photos_.constData() && photos.size() == photos_.size();
    photos_ = photos;
    if (!same) indexValid_ = false;
    relayout();
}

const QHash<QString, int>& PhotoGrid::indexByID() const {
    if (!indexValid_) {
        indexByID_.clear();
        indexByID_.reserve(photos_.size());
        for (int i = 0; i < int(photos_.size()); ++i) indexByID_.insert(photos_[i].id, i);
        indexValid_ = true;
    }
    return indexByID_;
}

void PhotoGrid::relayout() {
    const double caption = QFontMetricsF(Theme::captionFont()).height();
    layout_ = GridLayout(viewport()->width(), model_.thumbSize(), int(photos_.size()), caption);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(layout_.contentHeight())) - viewport()->height()));
    updateWanted();
    viewport()->update();
}

double PhotoGrid::top() const { return verticalScrollBar()->value(); }

QRectF PhotoGrid::contentRect(int index) const { return layout_.cellRect(index); }

QRect PhotoGrid::visualRect(const QString& id) const {
    const auto at = indexByID().constFind(id);
    if (at == indexByID().constEnd()) return {};
    return contentRect(*at).translated(0, -top()).toAlignedRect();
}

int PhotoGrid::indexAt(QPoint point) const { return layout_.indexAt(point.x(), point.y() + top()); }

void PhotoGrid::updateWanted() {
    // The screen's cells first, then a couple of rows below and above.
    const double height = viewport()->height();
    const auto [first, end] = layout_.cellsIn(top(), top() + height);
    const int extra = prefetchRows * layout_.columns().count;
    QList<Photo> wanted;
    wanted.reserve(end - first + 2 * extra);
    for (int i = first; i < end; ++i) wanted.append(std::as_const(photos_)[i]);
    for (int i = end; i < std::min(int(photos_.size()), end + extra); ++i) wanted.append(std::as_const(photos_)[i]);
    for (int i = first - 1; i >= std::max(0, first - extra); --i) wanted.append(std::as_const(photos_)[i]);
    loader_->setWanted(wanted);
}

void PhotoGrid::repaintCell(const QString& id) {
    const QRect rect = visualRect(id);
    if (!rect.isEmpty() && rect.intersects(viewport()->rect())) viewport()->update(rect);
}

void PhotoGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const auto [first, end] = layout_.cellsIn(top() + dirty.top(), top() + dirty.bottom() + 1);
    painter.translate(0, -top());
    for (int i = first; i < end; ++i) {
        const QRectF cell = contentRect(i);
        if (!cell.translated(0, -top()).intersects(dirty)) continue;
        const Photo& photo = std::as_const(photos_)[i];
        GridCell::paint(painter, photo, GridCell::look(model_, photo, loader_->failed(photo.id)), cell, layout_.boxHeight(),
                        [this, &photo](QSize box) -> const QImage* {
                            const QImage* full = loader_->image(photo.id);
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
    updateWanted();
    viewport()->update();
}

void PhotoGrid::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!centreOnShow_) return;
    centreOnShow_ = false;
    relayout();
    if (model_.selectedID()) centreOn(*model_.selectedID());
}

void PhotoGrid::centreOn(const QString& id) {
    const auto at = indexByID().constFind(id);
    if (at == indexByID().constEnd()) return;
    const QRectF cell = contentRect(*at);
    verticalScrollBar()->setValue(int(cell.center().y() - viewport()->height() / 2.0));
}

void PhotoGrid::ensureVisible(const QString& id) {
    const auto at = indexByID().constFind(id);
    if (at == indexByID().constEnd()) return;
    const QRectF cell = contentRect(*at);
    const double viewTop = top(), viewBottom = top() + viewport()->height();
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
    const Photo photo = std::as_const(photos_)[pressed_];
    const GridCell::Look look = GridCell::look(model_, photo);
    const QPointF content(pressAt_.x(), pressAt_.y() + top());
    if (const auto button = GridCell::stackButton(look, contentRect(pressed_)); button && button->contains(content)) {
        pressed_ = -1;
        model_.toggleStack(photo.id);
        return;
    }
    Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    model_.select(photo, modifiers);
}

void PhotoGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the pair has selected the photo already.
    const int index = indexAt(event->position().toPoint());
    if (index < 0 || event->button() != Qt::LeftButton) return;
    pressed_ = -1;
    model_.openInEditor(std::as_const(photos_)[index]);
}

void PhotoGrid::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ < 0 || pressed_ >= int(photos_.size()) || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    const QStringList ids = GridCell::dragPayload(model_, std::as_const(photos_)[pressed_]);
    pressed_ = -1;
    auto* drag = new QDrag(this);
    drag->setMimeData(GridCell::mimeData(ids));
    drag->exec(Qt::CopyAction);
}

void PhotoGrid::mouseReleaseEvent(QMouseEvent*) { pressed_ = -1; }

void PhotoGrid::contextMenuEvent(QContextMenuEvent* event) {
    const int index = indexAt(event->pos());
    if (index < 0) return;
    QMenu* menu = GridCell::contextMenu(model_, std::as_const(photos_)[index], fileManager_, this);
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
            const Photo& photo = std::as_const(photos_)[index];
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
