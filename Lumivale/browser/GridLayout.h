#pragma once

#include <QRectF>
#include <utility>

namespace lumivale {

// Where each cell of the photo grid sits: adaptive columns at least thumbSize wide and at most 1.6 times
// that, 12 points apart, rows 12 apart, 16 points of padding around. Every answer is arithmetic on the
// cell's index, so nothing walks the photos. Coordinates are the grid's content, y down from its top.
class GridLayout {
public:
    static constexpr double padding = 16;
    static constexpr double spacing = 12;
    static constexpr double captionGap = 6; // between the thumbnail box and the caption row

    struct Columns {
        int count = 1;
        double width = 0;
        bool operator==(const Columns&) const = default;
    };
    // The column rule for the width W inside the padding: the most columns n >= 1 with
    // n * thumbSize + (n - 1) * 12 <= W, each (W - (n - 1) * 12) / n wide but at most 1.6 * thumbSize.
    static Columns columns(double available, double thumbSize);

    GridLayout() = default;
    // viewportWidth is the scroll area's; captionHeight the caption row's line height.
    GridLayout(double viewportWidth, double thumbSize, int cellCount, double captionHeight);

    int cellCount() const { return cellCount_; }
    const Columns& columns() const { return columns_; }
    int rowCount() const;
    double boxHeight() const { return columns_.width * 2.0 / 3.0; }
    double cellHeight() const { return boxHeight() + captionGap + captionHeight_; }
    double contentHeight() const;

    QRectF cellRect(int index) const;
    // The 3:2 thumbnail box at the top of the cell.
    QRectF boxRect(int index) const;
    // The cell under the point, or -1 (gaps between cells belong to none).
    int indexAt(double x, double y) const;
    // The cells whose rows meet the band [top, bottom): first and one past the last.
    std::pair<int, int> cellsIn(double top, double bottom) const;

private:
    double columnLeft(int column) const;

    Columns columns_;
    int cellCount_ = 0;
    double captionHeight_ = 0;
    double left_ = padding; // where the first column starts; leftover width is shared out on both sides
};

} // namespace lumivale
