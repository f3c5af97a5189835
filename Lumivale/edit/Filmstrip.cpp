/*
 * Paints the model's visible photos as one row of equal cells, with no widget per photo. The
 * static geometry functions count x from the start of the row; left(), the hidden scroll bar's
 * value, converts between that and the viewport. Scrolling, resizing, showing and list changes
 * lead to updateWanted(), which tells the loader which thumbnails to get, and each loaded one
 * causes a repaint. A click only writes to the model, whose signal brings back the repaint and the
 * scroll. The bar's range must be set before its value, since the bar clamps to it.
 */
#include "edit/Filmstrip.h"

#include "browser/MarkBadges.h"
#include "browser/ThumbnailLoader.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

// A few cells either side load ahead of the scroll.
constexpr int prefetchCells = 6;

} // namespace

Filmstrip::Filmstrip(AppModel& model, QWidget* parent) : QAbstractScrollArea(parent), model_(model) {
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(int(stripHeight));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is down and hovering would not show.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    loader_ = new ThumbnailLoader(model_, this);
    scroll_ = new QVariantAnimation(this);
    scroll_->setDuration(150);
    scroll_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves the bar rather than the cells, so animated and direct scrolling both
    // pass through scrollContentsBy().
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { horizontalScrollBar()->setValue(int(std::lround(value.toDouble()))); });
    connect(loader_, &ThumbnailLoader::loaded, viewport(), [this] { viewport()->update(); });
    connect(&model_, &AppModel::visiblePhotosChanged, this, &Filmstrip::photosChanged);
    connect(&model_, &AppModel::photosChanged, this, &Filmstrip::photosChanged);
    connect(&model_, &AppModel::selectedIDChanged, this, [this] {
        viewport()->update();
        scrollToSelected(true);
    });
    photosChanged();
}

QRectF Filmstrip::cellRect(int index) {
    return QRectF(sidePadding + index * (cellWidth + spacing), topPadding, cellWidth, cellHeight);
}

// There is one gap fewer than cells: 3 cells have 2 gaps. An empty row returns early, as the
// formula would subtract a gap.
double Filmstrip::contentWidth(int count) {
    if (count <= 0) return 2 * sidePadding;
    return 2 * sidePadding + count * cellWidth + (count - 1) * spacing;
}

// Gives a half-open range: first is the first cell whose right edge lies beyond left, end the
// first that starts at or after right. If cells were 90 wide, 10 apart, after a padding of 10, the
// span 250 to 550 would give floor(1.5) + 1 = 2 and ceil(5.4) = 6, so cells 2 to 5. Clamping keeps
// 0 <= first <= end <= count, also for an empty row.
std::pair<int, int> Filmstrip::cellsIn(double left, double right, int count) {
    const double pitch = cellWidth + spacing;
    const int first = std::clamp(int(std::floor((left - sidePadding - cellWidth) / pitch)) + 1, 0, count);
    const int end = std::clamp(int(std::ceil((right - sidePadding) / pitch)), first, count);
    return {first, end};
}

int Filmstrip::indexAt(double x, double y, int count) {
    if (y < topPadding || y >= topPadding + cellHeight) return -1;
    const double pitch = cellWidth + spacing;
    const double along = x - sidePadding;
    // Tested before the cast, which rounds toward zero and would turn a point just left of the row
    // into cell 0.
    if (along < 0) return -1;
    const int index = int(along / pitch);
    // The rest after whole pitches tells a cell from the gap behind it. With cells of 90 and gaps
    // of 10, 195 along the row is index 1 with 95 left over, so it hits nothing.
    if (index >= count || along - index * pitch >= cellWidth) return -1;
    return index;
}

// Cells near either end cannot be centred, so the offset stops at the row's ends. A row narrower
// than the viewport has most = 0 and stays at 0.
double Filmstrip::centredOffset(int index, int count, double viewportWidth) {
    const double centre = cellRect(index).center().x();
    const double most = std::max(0.0, contentWidth(count) - viewportWidth);
    return std::clamp(centre - viewportWidth / 2, 0.0, most);
}

// Rejection wins: a rejected photo stays dim even when selected or under the mouse.
double Filmstrip::cellOpacity(bool rejected, bool selected, bool hovering) {
    if (rejected) return 0.35;
    return selected || hovering ? 1.0 : 0.7;
}

double Filmstrip::left() const { return horizontalScrollBar()->value(); }

void Filmstrip::photosChanged() {
    // The strip keeps no copy of the list: its cells read the model's visible photos.
    count_ = int(model_.visibleCount());
    // After a list change the old index may stand for another photo; the next mouse move sets it
    // again.
    hovered_ = -1;
    relayout();
}

// The model may shrink before photosChanged() runs, so the smaller number is used and indexes
// below it stay valid for visibleAt(). Added photos wait for the signal.
int Filmstrip::count() const { return int(std::min<qsizetype>(count_, model_.visibleCount())); }

int Filmstrip::indexOf(const QString& id) const {
    const qsizetype row = model_.visibleRow(id);
    return row < count() ? int(row) : -1;
}

void Filmstrip::setRange() {
    QScrollBar* bar = horizontalScrollBar();
    bar->setPageStep(viewport()->width());
    bar->setSingleStep(int(cellWidth + spacing));
    bar->setRange(0, std::max(0, int(std::ceil(contentWidth(count()))) - viewport()->width()));
}

// The range comes first: a shorter row can pull the scroll position back, and updateWanted() reads
// that position.
void Filmstrip::relayout() {
    setRange();
    updateWanted();
    viewport()->update();
}

void Filmstrip::updateWanted() {
    // A strip not on screen wants nothing; showing it asks for its cells.
    if (!isVisible()) return;
    const int count = this->count();
    const auto [first, end] = cellsIn(left(), left() + viewport()->width(), count);
    QList<Photo> wanted;
    // Listed in order: the cells on screen, up to six after them, then up to six before them from
    // the nearest outward. With cells 10 to 15 on screen that is 10 to 15, 16 to 21, then 9 down
    // to 4.
    wanted.reserve(end - first + 2 * prefetchCells);
    for (int i = first; i < end; ++i) wanted.append(model_.visibleAt(i));
    for (int i = end; i < std::min(count, end + prefetchCells); ++i) wanted.append(model_.visibleAt(i));
    for (int i = first - 1; i >= std::max(0, first - prefetchCells); --i) wanted.append(model_.visibleAt(i));
    loader_->setWanted(wanted);
}

void Filmstrip::scrollToSelected(bool animated) {
    const auto& id = model_.selectedID();
    if (!id) return;
    const int at = indexOf(*id);
    if (at < 0) return;
    const double target = centredOffset(at, count(), viewport()->width());
    // A running animation would go on overwriting the position set below.
    scroll_->stop();
    if (!animated || !isVisible()) {
        horizontalScrollBar()->setValue(int(std::lround(target)));
        return;
    }
    // Starts from where the bar is now, so a new selection in mid-scroll continues without a jump.
    scroll_->setStartValue(double(horizontalScrollBar()->value()));
    scroll_->setEndValue(target);
    scroll_->start();
}

void Filmstrip::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColor::fromRgbF(0.09f, 0.09f, 0.09f));
    const int count = this->count();
    // Only cells touching the exposed area are painted. QRect::right() is the last pixel inside,
    // hence the 1.
    const auto [first, end] = cellsIn(left() + event->rect().left(), left() + event->rect().right() + 1, count);
    const std::optional<QString>& selectedID = model_.selectedID();
    const QColor accent = palette().color(QPalette::Highlight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = first; i < end; ++i) {
        const Photo& photo = model_.visibleAt(i);
        const QRectF cell = cellRect(i).translated(-left(), 0);
        const bool selected = selectedID && *selectedID == photo.id;
        const bool hovering = i == hovered_;
        painter.setOpacity(cellOpacity(photo.flag == -1, selected, hovering));
        QPainterPath clip;
        clip.addRoundedRect(cell, 3, 3);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(cell, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
        if (const QImage* image = loader_->image(photo.id); image && !image->isNull()) {
            // Cover the cell: the image's middle part of the cell's shape.
            const QSizeF size = image->size().toSizeF();
            // The larger ratio fills the cell both ways and crops the excess evenly. A 300 by 300
            // image in a 90 by 60 cell gets scale 0.3, so its middle 300 by 200 part is drawn,
            // from (0, 50).
            const double scale = std::max(cell.width() / size.width(), cell.height() / size.height());
            const QSizeF part(cell.width() / scale, cell.height() / scale);
            const QRectF source(QPointF((size.width() - part.width()) / 2, (size.height() - part.height()) / 2), part);
            painter.drawImage(cell, *image, source);
        }
        painter.restore();
        if (selected || hovering) {
            // The pen is 2 wide and centred on its path, so the outline is drawn 1 pixel in to
            // stay within the cell.
            painter.setPen(QPen(selected ? accent : QColor::fromRgbF(1, 1, 1, 0.5f), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 2, 2);
        }
        // The marks stay fully opaque on dimmed cells.
        painter.setOpacity(1);
        const MarkBadges::Content marks = MarkBadges::content(photo);
        if (marks.visible) {
            painter.save();
            const QPointF corner(cell.left() + 3, cell.bottom() - 3);
            // Moving the origin before scaling keeps the corner in place while the marks shrink.
            painter.translate(corner);
            painter.scale(0.85, 0.85);
            MarkBadges::paint(painter, marks, QPointF(0, 0));
            painter.restore();
        }
    }
    // A thin scroll indicator while the row is wider than the strip.
    const double content = contentWidth(count);
    if (content > viewport()->width() + 1) {
        const double w = viewport()->width();
        // The knob takes the share of the strip that the strip shows of the row: 600 of 2000 gives
        // 180. Very long rows keep at least 24 so it stays visible.
        const double knob = std::max(24.0, w * w / content);
        const double x = (w - knob) * left() / std::max(1.0, content - w);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.25f));
        painter.drawRoundedRect(QRectF(x, viewport()->height() - 4, knob, 3), 1.5, 1.5);
    }
}

void Filmstrip::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    setRange();
    // The first real size centres the focused cell before anything loads.
    if (!placed_ && isVisible()) {
        scrollToSelected(false);
        // Only the first size centres the selection; later resizes leave the scroll position to
        // the bar.
        placed_ = true;
    }
    updateWanted();
    viewport()->update();
}

void Filmstrip::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // To the focused cell first, so only its neighbourhood loads.
    setRange();
    scrollToSelected(false);
    placed_ = true;
    updateWanted();
}

// The whole viewport is repainted rather than shifted, because the indicator does not move along
// with the cells.
void Filmstrip::scrollContentsBy(int, int) {
    updateWanted();
    viewport()->update();
}

void Filmstrip::mouseMoveEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().x() + left(), event->position().y(), count());
    if (index != hovered_) {
        hovered_ = index;
        viewport()->update();
    }
}

void Filmstrip::leaveEvent(QEvent* event) {
    hovered_ = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void Filmstrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = indexAt(event->position().x() + left(), event->position().y(), count());
    if (index < 0) return;
    // A copy, since the calls below may change the model while the id is still needed.
    const QString id = model_.visibleAt(index).id;
    model_.setSelection({id});
    model_.setSelectedID(id);
}

void Filmstrip::wheelEvent(QWheelEvent* event) {
    // A plain wheel scrolls along the row.
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are used when the device gives them, otherwise a notch of 120 becomes 40
    // pixels; sideways movement goes before vertical. A notch down is -120, so the bar's value
    // grows by 40.
    const double delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                          : (event->angleDelta().x() != 0 ? event->angleDelta().x()
                                                                          : event->angleDelta().y()) / 120.0 * 40;
    // Stopped so the animation does not pull the row back from the wheel.
    scroll_->stop();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(std::lround(delta)));
    event->accept();
}

// Events of the viewport arrive here, so the help position is already in its coordinates and needs
// only left() added. Gaps hide the tooltip.
bool Filmstrip::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos().x() + left(), help->pos().y(), count());
        if (index >= 0) QToolTip::showText(help->globalPos(), QFileInfo(model_.visibleAt(index).url()).fileName(), viewport());
        else QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace lumivale
