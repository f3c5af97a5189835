#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace lumivale {

// The photo's keywords as one comma-separated text, one to four lines high. Typed text belongs to the photo
// it was typed for: the field notes the photo when it takes the keyboard and commits to it once per
// editing session (Return, leaving the field, or a change of photo while typing, after which the new
// photo's keywords show). A new value for the same photo does not replace text being typed.
class KeywordField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit KeywordField(QWidget* parent = nullptr);
    ~KeywordField() override;

    std::function<void(bool)> onFocus;
    // The text exactly as typed; the owner normalises it.
    std::function<void(const QString& photoID, const QString& text)> onCommit;

    // The photo shown and its stored keywords.
    void setPhoto(const QString& photoID, const QString& keywords);
    QString text() const { return toPlainText(); }

    static QString prompt();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void commit();
    void endSession();
    void fitHeight();
    void showText(const QString& text);

    QString photoID_;
    QString keywords_;
    bool editing_ = false;
    bool committed_ = false;
    QString editingID_;
};

} // namespace lumivale
