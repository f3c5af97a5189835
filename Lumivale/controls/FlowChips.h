#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QPushButton;

namespace lumivale {

// Clickable suggestions ("+ sea") in a grid of equal columns at least 70 points wide, filled row by row.
// It knows nothing of keywords: the owner gives the items and hears the clicked one.
class FlowChips : public QWidget {
    Q_OBJECT
public:
    explicit FlowChips(QWidget* parent = nullptr);

    std::function<void(const QString&)> action;

    void setItems(const QStringList& items);
    const QStringList& items() const { return items_; }
    const QList<QPushButton*>& chips() const { return chips_; }

    static constexpr double minColumn = 70;
    static constexpr double gap = 6;
    // The columns for an available width: as many as fit at minColumn with gap between (at least one),
    // sharing the width.
    struct Columns {
        int count;
        double width;
    };
    static Columns columns(double width);
    static QString chipText(const QString& item) { return QStringLiteral("+ ") + item; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    int chipHeight() const;

    QStringList items_;
    QList<QPushButton*> chips_;
};

} // namespace lumivale
