#pragma once

#include <QAbstractButton>
#include <functional>

class QMimeData;

namespace lumivale {

// One row of the library sidebar (All Photos, a folder, a collection): a symbol, the title shortened in the
// middle, the count at the right, indented by depth; the whole row is the button.
class SidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QString title;
        qint64 count = 0;
        int leadingPadding = 6;
        bool selected = false;
        bool dimmed = false; // a folder that is not where it was
        bool operator==(const Look&) const = default;
    };

    explicit SidebarRow(const Look& look, QWidget* parent = nullptr);

    const Look& look() const { return look_; }
    void setSelected(bool selected);
    void setLook(const Look& look);

    // Given, the row takes dropped text and reports whether the drop was taken.
    std::function<bool(const QMimeData*)> onDrop;
    // Given, a right-click on the row opens this menu at the pointer.
    std::function<void(const QPoint& globalPos)> onContextMenu;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Look look_;
};

} // namespace lumivale
