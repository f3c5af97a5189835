#pragma once

#include <QLabel>

namespace lumivale {

// A one-line label that shortens its text in the middle ("/home/ann/…/Shoots") when it has too little room,
// so both ends of a path or name stay readable.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumivale
