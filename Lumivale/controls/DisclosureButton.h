#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <functional>

class QBoxLayout;
class QPushButton;

namespace lumivale {

// The toggle of a collapsible container: a chevron that turns down while open, the title and, while the
// container's settings differ from their defaults, a dot in the accent colour. Panel sections and mask
// groups differ only in sizes, fonts and the chevron's colour.
class DisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        int chevron;        // the chevron's size in points
        QColor chevronColour;
        QFont titleFont;
        int spacing;        // between chevron, title and dot
        int dot;            // the changed dot's diameter
    };
    DisclosureButton(const QString& title, Look look, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return open_; }
    void setChanged(bool changed);
    bool changed() const { return changed_; }

    QSize sizeHint() const override;

    // The content under a disclosure, built only while open: given the content shown (or null), builds it
    // into column when open and there is none, drops it when closed; returns the content now shown.
    // The header's borderless "Reset" text button, calling reset.
    static QPushButton* resetButton(QWidget* parent, std::function<void()> reset);
    static QWidget* placeContent(bool open, QWidget* shown, const std::function<QWidget*()>& build, QWidget* owner,
                                 QBoxLayout* column);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    Look look_;
    bool open_ = true;
    bool changed_ = false;
};

} // namespace lumivale
