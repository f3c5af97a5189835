#pragma once

#include "browser/GridLayout.h"
#include "catalog/Photo.h"

#include <QAbstractScrollArea>
#include <QSet>
#include <QList>
#include <QPoint>

namespace lumivale {

class AppModel;
class FileManager;
class ThumbnailLoader;

// The library's photo grid: one painted cell per visible photo in adaptive columns sized by the model's
// thumbSize. Layout, hit-testing, painting and thumbnail loads cost only the cells on screen, so a list of
// 100,000 photos scrolls like one of ten. Clicks go to the model's select (Ctrl adds or removes, Shift
// selects a range); the model's selection is the grid's, and its focus is kept in view.
class PhotoGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PhotoGrid(AppModel& model, QWidget* parent = nullptr);
    ~PhotoGrid() override;

    // The model's visible list changed: the cells are laid out again for it. The grid keeps no copy of
    // the list; it reads the photos of its cells from the model.
    void refreshList();
    // The photos laid out, and the one in a cell (0 <= index < photoCount()).
    int photoCount() const;
    const Photo& photoAt(int index) const;
    void setFileManager(FileManager* fileManager) { fileManager_ = fileManager; }

    const GridLayout& layout() const { return layout_; }
    ThumbnailLoader& loader() const { return *loader_; }
    // The cell's rectangle in viewport coordinates, or an empty one when the photo is not in the grid.
    QRect visualRect(const QString& id) const;
    // The photo index under a viewport point, or -1.
    int indexAt(QPoint viewportPoint) const;
    // The next time the grid comes on screen, the focused photo is scrolled to its middle.
    void centreOnNextShow() { centreOnShow_ = true; }
    // Scrolls the cell to the middle of the view.
    void centreOn(const QString& id);
    // Scrolls the cell into view with the least movement; nothing when it is fully visible.
    void ensureVisible(const QString& id);

    // Cells loaded beyond the screen in each direction, in rows.
    static constexpr int prefetchRows = 2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    void updateWanted();
    void repaintCell(const QString& id);
    // Repaints the cells on screen of these photos.
    void repaintCells(const QSet<QString>& ids);
    void followFocus();
    QRectF contentRect(int index) const; // in content coordinates
    double top() const;

    AppModel& model_;
    ThumbnailLoader* loader_ = nullptr;
    FileManager* fileManager_ = nullptr;
    int indexOf(const QString& id) const; // the cell of a photo, -1 when it has none
    GridLayout layout_;
    QPoint pressAt_;
    int pressed_ = -1;
    bool centreOnShow_ = true;
};

} // namespace lumivale
