#pragma once

#include "catalog/Photo.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <utility>

class QVariantAnimation;

namespace lumivale {

class AppModel;
class ThumbnailLoader;

// The row of thumbnails under the photo: the library's visible photos, the focused one outlined in the
// accent colour and scrolled to the middle whenever the focus changes; a click focuses a photo. Painted
// like the grid: only the cells on screen paint, and only they (and a few beside them) load thumbnails.
class Filmstrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double cellWidth = 84;
    static constexpr double cellHeight = 56;
    static constexpr double spacing = 6;
    static constexpr double sidePadding = 10;
    static constexpr double topPadding = 8;
    static constexpr double stripHeight = 72;

    explicit Filmstrip(AppModel& model, QWidget* parent = nullptr);

    // ---- Rules ----
    static QRectF cellRect(int index);
    static double contentWidth(int count);
    // The cells meeting [left, right) of the content: first and one past the last.
    static std::pair<int, int> cellsIn(double left, double right, int count);
    static int indexAt(double x, double y, int count);
    // The scroll offset that puts the cell in the middle of a viewport that wide.
    static double centredOffset(int index, int count, double viewportWidth);
    // The opacity of a cell: rejected photos stay dim whatever else holds.
    static double cellOpacity(bool rejected, bool selected, bool hovering);

    ThumbnailLoader& loader() const { return *loader_; }
    // The cell under the pointer, -1 for none.
    int hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void photosChanged();
    void setRange();
    void relayout();
    void updateWanted();
    void scrollToSelected(bool animated);
    double left() const;

    AppModel& model_;
    ThumbnailLoader* loader_ = nullptr;
    QVariantAnimation* scroll_ = nullptr;
    int count_ = 0;                        // cells laid out
    int count() const;                     // of them, those the model's list still has
    int indexOf(const QString& id) const; // the cell of a photo, -1 when it has none
    int hovered_ = -1;
    bool placed_ = false; // centred on the focus once shown
};

} // namespace lumivale
