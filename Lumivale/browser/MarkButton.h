#pragma once

#include <QAbstractButton>
#include <functional>

namespace lumivale {

// A marks-bar button: a fixed-width cell, 28 high, whose content is drawn by a function told whether the
// pointer is over it; a rounded highlight shows a set mark (stronger) or the hover (fainter).
class MarkButton : public QAbstractButton {
    Q_OBJECT
public:
    using Label = std::function<void(QPainter& painter, const QRectF& cell, bool hovering)>;

    MarkButton(int width, Label label, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return on_; }
    bool hovering() const { return hovering_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Label label_;
    bool on_ = false;
    bool hovering_ = false;
};

} // namespace lumivale
