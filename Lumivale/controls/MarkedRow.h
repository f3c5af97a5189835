#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;

namespace lumivale {

// A list row on a rounded rectangle: the accent at 25 % while marked, otherwise the given rest colour
// (none: clear). Its children sit in a horizontal row, padded as the list asks.
class MarkedRow : public QWidget {
    Q_OBJECT
public:
    MarkedRow(int horizontalPadding, int verticalPadding, QColor rest, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return row_; }
    bool marked() const { return marked_; }
    void setMarked(bool marked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* row_ = nullptr;
    QColor rest_;
    bool marked_ = false;
};

} // namespace lumivale
