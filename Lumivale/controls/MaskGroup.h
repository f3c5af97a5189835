#pragma once

#include <QWidget>
#include <functional>

class QPushButton;
class QVBoxLayout;

namespace lumivale {

class DisclosureButton;

// A smaller collapsible group inside a mask's settings: chevron, title, changed mark and, while changed, a
// "Reset" button; the content is built by the owner's function only while open. The owner gives the open
// state and hears each toggle through onToggle.
class MaskGroup : public QWidget {
    Q_OBJECT
public:
    MaskGroup(const QString& title, std::function<QWidget*()> content, bool open = true, QWidget* parent = nullptr);

    std::function<void()> onReset;
    std::function<void(bool)> onToggle;

    void setOpen(bool open);
    bool isOpen() const { return open_; }
    void setChanged(bool changed);
    QWidget* content() const { return content_; }
    DisclosureButton* toggleButton() const { return toggle_; }
    QPushButton* resetButton() const { return reset_; }

private:
    void showContent();

    std::function<QWidget*()> build_;
    bool open_ = true;
    bool changed_ = false;
    DisclosureButton* toggle_ = nullptr;
    QPushButton* reset_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace lumivale
