/*
 * Turns a viewport width, a thumbnail size and a cell count into positions, and points back into
 * cells. The constructor settles the columns and the left edge once. After that a cell's row and
 * column are its index divided by the column count, and points and bands are divided by the cell
 * size plus spacing. The count is at least 1, which keeps the divisions valid.
 */
#include "browser/GridLayout.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

GridLayout::Columns GridLayout::columns(double available, double thumbSize) {
    const double m = std::max(1.0, thumbSize);
    const double w = std::max(0.0, available);
    // n * m + (n - 1) * s <= W  <=>  n <= (W + s) / (m + s)
    const int n = std::max(1, int(std::floor((w + spacing) / (m + spacing))));
    // The cap shows mainly with one column: 400 wide at thumbSize 200 gives n = floor(412 / 212) =
    // 1 and min(400, 320) = 320, and the constructor centres the block in the 80 left over.
    const double width = std::min((w - (n - 1) * spacing) / n, 1.6 * m);
    return {n, std::max(0.0, width)};
}

GridLayout::GridLayout(double viewportWidth, double thumbSize, int cellCount, double captionHeight)
    : columns_(columns(viewportWidth - 2 * padding, thumbSize)),
      cellCount_(std::max(0, cellCount)),
      captionHeight_(captionHeight) {
    // Columns capped at their widest leave room over; the block of columns stays centred.
    const double used = columns_.count * columns_.width + (columns_.count - 1) * spacing;
    left_ = padding + std::max(0.0, (viewportWidth - 2 * padding - used) / 2);
}

// Rounds up: 9 cells in 4 columns give (9 + 3) / 4 = 3 rows, and no cells give 3 / 4 = 0.
int GridLayout::rowCount() const { return (cellCount_ + columns_.count - 1) / columns_.count; }

double GridLayout::contentHeight() const {
    const int rows = rowCount();
    if (rows == 0) return 2 * padding;
    return 2 * padding + rows * cellHeight() + (rows - 1) * spacing;
}

double GridLayout::columnLeft(int column) const { return left_ + column * (columns_.width + spacing); }

QRectF GridLayout::cellRect(int index) const {
    const int row = index / columns_.count, column = index % columns_.count;
    return {columnLeft(column), padding + row * (cellHeight() + spacing), columns_.width, cellHeight()};
}

QRectF GridLayout::boxRect(int index) const {
    QRectF cell = cellRect(index);
    cell.setHeight(boxHeight());
    return cell;
}

int GridLayout::indexAt(double x, double y) const {
    if (cellCount_ == 0 || y < padding || x < left_) return -1;
    const int row = int((y - padding) / (cellHeight() + spacing));
    const int column = int((x - left_) / (columns_.width + spacing));
    if (column >= columns_.count) return -1;
    const int index = row * columns_.count + column;
    // The divisions count a gap with the cell before it; the rectangle test turns such points into
    // -1.
    if (index >= cellCount_ || !cellRect(index).contains(x, y)) return -1;
    return index;
}

std::pair<int, int> GridLayout::cellsIn(double top, double bottom) const {
    const double pitch = cellHeight() + spacing;
    if (cellCount_ == 0 || pitch <= 0) return {0, 0};
    const int firstRow = std::max(0, int(std::floor((top - padding) / pitch)));
    const int lastRow = std::max(0, int(std::floor((bottom - padding) / pitch)));
    const int first = std::min(cellCount_, firstRow * columns_.count);
    const int end = std::min(cellCount_, (lastRow + 1) * columns_.count);
    return {first, std::max(first, end)};
}

} // namespace lumivale
