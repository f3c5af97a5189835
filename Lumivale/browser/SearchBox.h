#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;

namespace lumivale {

// The library's search field. It knows neither the model nor the filter: the owner gives it the text to
// show, hears every keystroke through onTextEdited, and is told through onFocus when it takes or gives up
// the keyboard (and once more, false, when the box leaves the screen).
class SearchBox : public QWidget {
    Q_OBJECT
public:
    explicit SearchBox(QWidget* parent = nullptr);
    ~SearchBox() override;

    std::function<void(const QString&)> onTextEdited;
    std::function<void(bool)> onFocus;

    QString text() const;
    // Shows the text without reporting it back; the cursor stays when it is already the text shown.
    void setText(const QString& text);
    QLineEdit* field() const { return field_; }

    static QString placeholder();
    // Its width with room to spare, and the least it narrows to where the window is small.
    static constexpr int fullWidth = 190;
    static constexpr int leastWidth = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tellFocus(bool focused);

    QLineEdit* field_ = nullptr;
    bool focused_ = false;
};

} // namespace lumivale
