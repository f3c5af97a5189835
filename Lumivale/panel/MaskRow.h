#pragma once

#include "recipe/Mask.h"

#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace lumivale {

class MaskActions;

// One mask of the Masks tab: its kind's symbol, its name (or its kind's title), the count of its added
// and subtracted shapes, the on/off eye and a menu to duplicate, reset or delete it. A click on the row
// selects or deselects the mask.
class MaskRow : public QWidget {
    Q_OBJECT
public:
    MaskRow(MaskActions& actions, const Mask& mask, bool selected, QWidget* parent = nullptr);

    // Shows the mask's new values in place.
    void showMask(const Mask& mask, bool selected);
    const QString& maskID() const { return id_; }

    // "+3" for the added and subtracted shapes ("Only where" shapes are not counted); empty without any.
    static QString countText(const Mask& mask);

    QLabel* titleLabel() const { return title_; }
    QLabel* countLabel() const { return count_; }
    QToolButton* eyeButton() const { return eye_; }
    QToolButton* menuButton() const { return more_; }
    QMenu* menu() const { return menu_; }
    // The row's context menu, as a right click opens it.
    QMenu* contextMenu() const { return context_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MaskActions& actions_;
    QString id_;
    bool selected_ = false;
    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* count_ = nullptr;
    QToolButton* eye_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenu* context_ = nullptr;
    QAction* reset_ = nullptr;
    QString shownSymbol_;
    std::optional<bool> shownEnabled_;
};

} // namespace lumivale
