#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace lumivale {

// The crop panel's row for a typed shape: Width ":" Height, Set and a cancel cross. It only reads the two
// numbers into a key; the owner remembers and applies it. Made afresh, empty, each time it opens.
class CustomRatioRow : public QWidget {
    Q_OBJECT
public:
    enum class Field { width, height };

    CustomRatioRow(std::function<void(bool)> onFocus, std::function<void(const QString&)> onSet,
                   std::function<void()> onCancel, QWidget* parent = nullptr);
    ~CustomRatioRow() override;

    // The key of the two texts, or none.
    std::optional<QString> key() const;
    // Hands a valid key to onSet; otherwise nothing happens.
    void set();
    std::optional<Field> focused() const;
    // Whether Set may act at all (the owner's shape is known).
    void setAllowed(bool allowed);

    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QPushButton* setButton() const { return set_; }
    QToolButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void report();
    void updateSet();

    std::function<void(bool)> onFocus_;
    std::function<void(const QString&)> onSet_;
    std::function<void()> onCancel_;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QPushButton* set_ = nullptr;
    QToolButton* cancel_ = nullptr;
    std::optional<bool> reported_;
    bool allowed_ = true;
};

} // namespace lumivale
