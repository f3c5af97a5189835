#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace lumivale {

class MarkedSlider;
class ResetButton;

// The edit panel's one control for a number: a header (colour dot, title, read-out that turns into a text
// field on a click, reset button) above a marked slider. It knows no model: the owner shows values with
// setValue, hears each written value through onChange, takes its undo checkpoint in onBegin, and is told
// through onFocus when typing begins and ends (also when the row leaves the screen or is destroyed).
class SliderRow : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QString title;
        double lo = 0, hi = 100;
        int decimals = 0;
        QString unit;
        std::optional<QColor> dot;
        std::optional<double> resetTo;
    };

    explicit SliderRow(Spec spec, QWidget* parent = nullptr);
    ~SliderRow() override;

    std::function<void(double)> onChange;
    std::function<void()> onBegin;
    std::function<void()> onAuto;
    std::function<void(bool)> onDrag;
    std::function<void(bool)> onFocus;

    const Spec& spec() const { return spec_; }
    double value() const { return value_; }
    // Shows the bound value without reporting it; the slider keeps the pointer's value during a drag.
    void setValue(double value);

    // Typing.
    bool isTyping() const { return typing_; }
    void beginTyping();
    // Return: commits, then ends typing.
    void submit();
    // Escape: ends typing and drops the text.
    void cancelTyping();
    // The number the typed text would commit (read and held within the range), or none.
    std::optional<double> typedValue() const;
    // A call that ends this row's typing without committing and gives what typedValue gave (none once the
    // row is gone): for an owner that commits the number elsewhere.
    std::function<std::optional<double>()> typedTaker();
    // An arrow key while typing: commits, then steps by the row's step (×10 with Shift).
    void nudge(int direction, bool shift);
    // The reset button.
    void resetToDefault();
    // A double-click on the title; Shift runs Auto where the row has it.
    void titleDoubleClick(bool shift);

    QString readoutText() const;
    static QString readoutHelp();
    MarkedSlider* slider() const { return slider_; }
    QLineEdit* field() const { return field_; }
    QLabel* readoutLabel() const { return readout_; }
    QLabel* titleLabel() const { return title_; }
    ResetButton* resetButton() const { return reset_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void commitTyped();
    void endTyping();
    void write(double value);
    void showValue();

    Spec spec_;
    double value_ = 0;
    bool typing_ = false;
    QLabel* title_ = nullptr;
    QLabel* readout_ = nullptr;
    QLineEdit* field_ = nullptr;
    ResetButton* reset_ = nullptr;
    MarkedSlider* slider_ = nullptr;
};

} // namespace lumivale
