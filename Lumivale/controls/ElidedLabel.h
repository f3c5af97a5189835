#pragma once

#include <QLabel>

namespace lumivale {

// One line of text that shortens itself with an ellipsis where it does not fit (in the middle by
// default), keeping the whole text as its tooltip. Line breaks fold into spaces and direction controls
// are dropped (oneLineText); the label and its tooltip are plain text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
    Qt::TextElideMode mode_;
};

} // namespace lumivale
