#pragma once

#include <QAbstractButton>

namespace lumivale {

// The small round reset button of a slider row: bright with a circle behind it while its setting differs
// from the default, faint and disabled while it does not.
class ResetButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ResetButton(const QString& title, QWidget* parent = nullptr);

    void setChanged(bool changed);
    bool changed() const { return changed_; }

    static QString help(const QString& title, bool changed);
    static QString accessibleLabel(const QString& title);

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString title_;
    bool changed_ = false;
    bool hovering_ = false;
};

} // namespace lumivale
