#pragma once

#include "recipe/Mask.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace lumivale {

class MaskActions;
class SliderRow;

// The tools of one mask's kind: the colour swatch and Range, the person picker, the brush's size, flow,
// Erase and Clear paint, the gradient hint, Feather, the brightness limits, Follow edges and Invert. They
// edit the target mask (the selected mask, or the shape being placed); shape sliders show the overlay
// while dragged. Brush size and Flow belong to the session, not the recipe.
class MaskKindTools : public QWidget {
    Q_OBJECT
public:
    enum class Control {
        colorPrompt, range, who, brushSize, flow, brushButtons, autoEdge, paintHelp, hint, foundHelp, feather,
        brighter, darker, refine, invert
    };

    MaskKindTools(MaskActions& actions, const Mask& target, QWidget* parent = nullptr);

    // Shows the target's values in place (its kind stays the one built for).
    void showMask(const Mask& target);

    // The controls a kind shows, in order.
    static QList<Control> controls(const QString& kind);
    static QString gradientHint(const Mask& mask);
    static QString colorPrompt(const Mask& mask);
    static QString paintHelp();
    // What a mask the app finds itself can and cannot be relied on for (sky, people); empty for others.
    static QString foundHelp(const QString& kind);
    // "Everyone" and a person for each of those found (four at most), and the one chosen.
    static QList<std::pair<QString, int>> personChoices(std::optional<int> found, int chosen);

    SliderRow* row(const QString& title) const;
    QCheckBox* toggle(const QString& title) const; // "Follow edges", "Invert"
    QComboBox* whoPicker() const { return who_; }
    QToolButton* eraseButton() const { return erase_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* promptLabel() const { return prompt_; }
    QWidget* swatch() const { return swatch_; }
    bool inUse() const;

private:
    // The people choices for the shown photo, `chosen` selected.
    void fillWho(int chosen);
    SliderRow* addSlider(const QString& title, double lo, double hi, int decimals, std::optional<double> resetTo);

    MaskActions& actions_;
    QString id_;
    QList<SliderRow*> rows_;
    QCheckBox* edges_ = nullptr;  // "Follow edges": autoEdge for brushes, refine for the others
    QCheckBox* invert_ = nullptr;
    QComboBox* who_ = nullptr;
    QToolButton* erase_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* prompt_ = nullptr;
    QWidget* swatch_ = nullptr;
};

} // namespace lumivale
