#pragma once

#include <QLineEdit>
#include <functional>

namespace lumivale {

// The field that renames a mask. An editing session (from taking the keyboard to giving it up) belongs to
// the mask it began on and commits at most once: Return then leaving the field renames once. A new name
// from the recipe does not replace text being typed. Committing trims spaces and tabs and reports only a
// name that differs (an empty one too, which gives the mask back its kind's title).
class MaskNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit MaskNameField(QWidget* parent = nullptr);
    ~MaskNameField() override;

    std::function<void(bool)> onFocus;
    std::function<void(const QString& maskID, const QString& name)> onCommit;

    // The mask shown and its name; the text follows unless the field has the keyboard.
    void setMask(const QString& maskID, const QString& name, const QString& placeholder);

    static QString help();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void commit();
    void endSession();

    QString maskID_;
    QString name_;
    bool editing_ = false;
    QString editingID_;
    bool committed_ = false;
};

} // namespace lumivale
