#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumivale {

class DisclosureButton;
class PeekEye;

// One collapsible section of the side panel: a header with a chevron, the title, a changed mark, an
// optional trailing read-out and, while changed, an eye to hold for a view without this section and a
// "Reset" button; under it the content, built by the owner's function only while open. It knows no
// recipe and no settings: the owner gives the open state and hears each toggle through onToggle.
class PanelSection : public QWidget {
    Q_OBJECT
public:
    PanelSection(const QString& title, std::function<QWidget*()> content, bool open = true, QWidget* parent = nullptr);
    ~PanelSection() override;

    std::function<void()> onReset;
    std::function<void(bool)> onPeek;
    std::function<void(bool)> onToggle; // the new open state, after a click on the header

    const QString& title() const { return title_; }
    void setOpen(bool open);
    bool isOpen() const { return open_; }
    void setChanged(bool changed);
    bool changed() const { return changed_; }
    void setTrailing(const std::optional<QString>& text);
    // The content while open, else null.
    QWidget* content() const { return content_; }

    DisclosureButton* toggleButton() const { return toggle_; }
    PeekEye* eye() const { return eye_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* trailingLabel() const { return trailing_; }

    static QString peekHelp(const QString& title);

private:
    void showContent();
    void showHeader();

    QString title_;
    std::function<QWidget*()> build_;
    bool open_ = true;
    bool changed_ = false;
    DisclosureButton* toggle_ = nullptr;
    QLabel* trailing_ = nullptr;
    PeekEye* eye_ = nullptr;
    QPushButton* reset_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
};

// The section's eye: pressed, it asks for the peek at once; released anywhere, hidden or destroyed while
// pressed, it ends the peek once.
class PeekEye : public QWidget {
    Q_OBJECT
public:
    explicit PeekEye(const QString& title, QWidget* parent = nullptr);
    ~PeekEye() override;

    std::function<void(bool)> onPeek;
    bool peeking() const { return peeking_; }
    // Ends a held peek as a release would.
    void release();
    QSize sizeHint() const override { return {24, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool peeking_ = false;
};

} // namespace lumivale
