/*
 * Builds the controls that fit one kind of mask and connects them to the recipe and the brush
 * settings. The list from controls() drives the constructor, which creates the widgets in that
 * order and then calls showMask to fill them. Edits of the mask go through MaskActions under the
 * id taken at construction, while brush size, flow and erase go to the EditSession and belong to
 * no single mask. Later calls of showMask refresh values only; they change neither the id nor the
 * set of controls.
 */
#include "panel/MaskKindTools.h"

#include "controls/MarkedSlider.h"
#include "controls/SliderRow.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "model/MaskActions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// The picked colour of a colour-range mask, or a faint white without one.
class Swatch : public QWidget {
public:
    explicit Swatch(QWidget* parent) : QWidget(parent) { setFixedSize(22, 16); }
    void setSample(const std::vector<double>& sample) {
        // Fewer than three components means no colour has been picked. Components are clamped to
        // the ordinary 0 to 1 range, so 1.04 is drawn as 1.0.
        colour_ = sample.size() >= 3 ? std::optional<QColor>(QColor::fromRgbF(float(std::clamp(sample[0], 0.0, 1.0)),
                                                                              float(std::clamp(sample[1], 0.0, 1.0)),
                                                                              float(std::clamp(sample[2], 0.0, 1.0))))
                                     : std::nullopt;
        update();
    }
    bool picked() const { return colour_.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline whole
        // inside the widget: 22 pixels of width give edges at 0.5 and 21.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3f), 1));
        p.setBrush(colour_.value_or(QColor::fromRgbF(1, 1, 1, 0.08f)));
        p.drawRoundedRect(box, 3, 3);
    }

private:
    std::optional<QColor> colour_;
};

QLabel* smallPrint(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::captionFont());
    label->setWordWrap(true);
    Theme::setTextColour(label, colour);
    return label;
}

} // namespace

// The order of the list is the order on screen. For "color" it is the prompt, Range, Feather, the
// two brightness limits, Refine if the kind allows it, then Invert. A kind that matches none of
// the special cases still gets Feather, the limits and Invert.
QList<MaskKindTools::Control> MaskKindTools::controls(const QString& kind) {
    using C = Control;
    QList<Control> list;
    if (kind == u"color") list << C::colorPrompt << C::range;
    if (kind == u"people") list << C::who;
    if (kind == u"brush") list << C::brushSize << C::flow << C::brushButtons << C::autoEdge << C::paintHelp;
    if (kind == u"linear" || kind == u"radial") list << C::hint;
    if (kind != u"linear") list << C::feather;
    list << C::brighter << C::darker;
    // Whether edges can be refined is asked of a temporary mask made from the kind alone, so the
    // list does not depend on the state of the real mask.
    if (Mask(kind).canRefine()) list << C::refine;
    list << C::invert;
    return list;
}

QString MaskKindTools::gradientHint(const Mask& mask) {
    return mask.isUnplaced()
               ? QStringLiteral("Drag on the photo to draw it: press where it should start, let go where it should end.")
               : QStringLiteral("Drag the handles on the photo to place it. The whole photo is shown while you do.");
}

QString MaskKindTools::colorPrompt(const Mask& mask) {
    return mask.sample.size() >= 3 ? QStringLiteral("Click the photo to pick another color.")
                                   : QStringLiteral("Click the photo on the color you want.");
}

QString MaskKindTools::paintHelp() {
    return QStringLiteral(
        "Paint on the photo. Hold Alt to erase. With Flow below 100 each pass adds a little, so strokes build up.");
}

// The number is stored as item data, and 0 stands for no restriction to one person.
QList<std::pair<QString, int>> MaskKindTools::personChoices() {
    QList<std::pair<QString, int>> choices{{QStringLiteral("Everyone"), 0}};
    for (int n = 1; n <= 4; ++n) choices.append({QStringLiteral("Person ") + QString::number(n), n});
    return choices;
}

// The title doubles as the key: row() searches by it and showMask looks up the value by it, so
// titles must be unique within the panel and spelled the same in both places. The widget's layout
// must exist before the first call.
SliderRow* MaskKindTools::addSlider(const QString& title, double lo, double hi, int decimals,
                                    std::optional<double> resetTo) {
    auto* row = new SliderRow({title, lo, hi, decimals, QString(), std::nullopt, resetTo}, this);
    row->setObjectName(title);
    row->onFocus = [&actions = actions_](bool on) { actions.noteTyping(on); };
    rows_.append(row);
    layout()->addWidget(row);
    return row;
}

MaskKindTools::MaskKindTools(MaskActions& actions, const Mask& target, QWidget* parent)
    : QWidget(parent), actions_(actions), id_(target.id) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    EditSession& session = actions_.session();
    // The callbacks below outlive the constructor, so they copy this id instead of referring to
    // the target parameter.
    const QString id = id_;
    // A slider of the target's recipe field: shape edits show the area while dragged.
    auto shapeSlider = [&](const QString& title, double lo, double hi, std::optional<double> resetTo,
                           double Mask::*field) {
        SliderRow* row = addSlider(title, lo, hi, 0, resetTo);
        // Called at the start of a slider gesture, before onChange writes the values.
        row->onBegin = [this, id] { actions_.beginShapeEdit(id); };
        row->onChange = [this, id, field](double value) { actions_.write(id, field, value); };
        // A number typed here goes to the photo it was typed for.
        row->onFocus = [&actions = actions_, row, id, field](bool on) {
            actions.noteSliderTyping(on, row, on ? row->typedTaker() : TypedValue::Take(), id, field);
        };
    };
    // Makes a row, optionally starting with the "Follow edges" box. That one box stands for
    // different flags: autoEdge when called for the brush control, refine when called for the
    // refine control.
    auto toggleRow = [&](bool withEdges, MaskActions::Flag edgeFlag, const QString& edgeHelp) {
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        if (withEdges) {
            edges_ = new QCheckBox(QStringLiteral("Follow edges"), this);
            edges_->setObjectName(QStringLiteral("Follow edges"));
            edges_->setFont(Theme::calloutFont());
            edges_->setToolTip(edgeHelp);
            connect(edges_, &QCheckBox::toggled, this, [this, id, edgeFlag](bool on) { actions_.setFlag(id, edgeFlag, on); });
            row->addWidget(edges_);
        }
        return row;
    };

    for (const Control control : controls(target.kind)) {
        switch (control) {
        case Control::colorPrompt: {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            swatch_ = new Swatch(this);
            prompt_ = smallPrint(QString(), Theme::secondaryText(), this);
            row->addWidget(swatch_);
            row->addWidget(prompt_, 1);
            column->addLayout(row);
            break;
        }
        case Control::range: shapeSlider(QStringLiteral("Range"), 1, 100, 35.0, &Mask::colorRange); break;
        case Control::who: {
            auto* row = new QHBoxLayout;
            auto* label = new QLabel(QStringLiteral("Who"), this);
            label->setFont(Theme::calloutFont());
            who_ = new QComboBox(this);
            who_->setFont(Theme::calloutFont());
            who_->setToolTip(QStringLiteral("Pick one person out of a group. Up to four people can be told apart; "
                                            "try each number to find who is who."));
            for (const auto& [title, value] : personChoices()) who_->addItem(title, value);
            // The choice is read from the item data, so the rows need not match the person
            // numbers.
            connect(who_, &QComboBox::activated, this,
                    [this, id](int index) { actions_.setPerson(id, who_->itemData(index).toInt()); });
            row->addWidget(label);
            row->addWidget(who_, 1);
            column->addLayout(row);
            break;
        }
        case Control::brushSize: {
            SliderRow* row = addSlider(QStringLiteral("Brush size"), 0.5, 15, 1, std::nullopt);
            // The reference is bound to the session object itself, not to the local name, so it
            // stays valid after the constructor returns. Brush size and flow keep addSlider's
            // simpler focus callback because they have no mask field to write.
            row->onChange = [&session](double value) { session.setMaskBrushSize(value); };
            break;
        }
        case Control::flow: {
            SliderRow* row = addSlider(QStringLiteral("Flow"), 1, 100, 0, 100.0);
            row->onChange = [&session](double value) { session.setMaskBrushFlow(value); };
            break;
        }
        case Control::brushButtons: {
            auto* row = new QHBoxLayout;
            erase_ = new QToolButton(this);
            erase_->setText(QStringLiteral("Erase"));
            erase_->setCheckable(true);
            connect(erase_, &QToolButton::toggled, this, [&session](bool on) { session.setMaskErase(on); });
            clear_ = new QPushButton(QStringLiteral("Clear paint"), this);
            connect(clear_, &QPushButton::clicked, this, [this, id] { actions_.clearPaint(id); });
            row->addWidget(erase_);
            row->addStretch(1);
            row->addWidget(clear_);
            column->addLayout(row);
            break;
        }
        case Control::autoEdge: {
            auto* row = toggleRow(true, MaskActions::Flag::autoEdge,
                                  QStringLiteral("Paint roughly over something and the mask snaps to its outline"));
            row->addStretch(1);
            column->addLayout(row);
            break;
        }
        case Control::paintHelp: column->addWidget(smallPrint(paintHelp(), Theme::tertiaryText(), this)); break;
        case Control::hint:
            hint_ = smallPrint(QString(), Theme::tertiaryText(), this);
            column->addWidget(hint_);
            break;
        case Control::feather: shapeSlider(QStringLiteral("Feather"), 0, 100, std::nullopt, &Mask::feather); break;
        case Control::brighter: shapeSlider(QStringLiteral("Only brighter than"), 0, 100, 0.0, &Mask::lumaMin); break;
        case Control::darker: shapeSlider(QStringLiteral("Only darker than"), 0, 100, 100.0, &Mask::lumaMax); break;
        case Control::refine:
        case Control::invert: {
            // With Refine in the list, its case has already built the Invert box beside "Follow
            // edges". Going on here would make a second one; without Refine, Invert gets a row of
            // its own.
            if (control == Control::invert && controls(target.kind).contains(Control::refine)) break; // shared row
            const bool refine = control == Control::refine;
            auto* row = toggleRow(refine, MaskActions::Flag::refine,
                                  QStringLiteral("Pulls the mask onto the real edges in the photo: hair, a ridge line, a roof"));
            invert_ = new QCheckBox(QStringLiteral("Invert"), this);
            invert_->setObjectName(QStringLiteral("Invert"));
            invert_->setFont(Theme::calloutFont());
            connect(invert_, &QCheckBox::toggled, this,
                    [this, id](bool on) { actions_.setFlag(id, MaskActions::Flag::invert, on); });
            row->addWidget(invert_);
            row->addStretch(1);
            column->addLayout(row);
            break;
        }
        }
    }
    // Must come after the loop: the prompt and hint labels were created empty, and showMask fills
    // only the widgets that exist.
    showMask(target);
}

SliderRow* MaskKindTools::row(const QString& title) const {
    for (SliderRow* row : rows_)
        if (row->spec().title == title) return row;
    return nullptr;
}

QCheckBox* MaskKindTools::toggle(const QString& title) const {
    if (edges_ && title == edges_->text()) return edges_;
    if (invert_ && title == invert_->text()) return invert_;
    return nullptr;
}

// True while a number is being typed or a slider is being dragged. Check boxes, buttons and the
// person list do not count.
bool MaskKindTools::inUse() const {
    for (SliderRow* row : rows_)
        if (row->isTyping() || row->slider()->dragging()) return true;
    return false;
}

// Copies the mask and the session's brush settings into the widgets. Signals are blocked around
// each setter because toggled also fires for changes made in code, and would write the shown value
// straight back as an edit.
void MaskKindTools::showMask(const Mask& target) {
    const EditSession& session = actions_.session();
    // Holds a value for each slider title the constructor can use, whether or not this kind has
    // that slider. A title missing here would make its slider show 0, the default of QHash::value.
    const QHash<QString, double> values{
        {QStringLiteral("Range"), target.colorRange},        {QStringLiteral("Brush size"), session.maskBrushSize()},
        {QStringLiteral("Flow"), session.maskBrushFlow()},   {QStringLiteral("Feather"), target.feather},
        {QStringLiteral("Only brighter than"), target.lumaMin}, {QStringLiteral("Only darker than"), target.lumaMax},
    };
    for (SliderRow* row : rows_) {
        const QSignalBlocker quiet(row);
        row->setValue(values.value(row->spec().title));
    }
    if (edges_) {
        const QSignalBlocker quiet(edges_);
        // Reads the same flag that the box writes for this kind of mask.
        edges_->setChecked(target.isBrush() ? target.autoEdge : target.refine);
    }
    if (invert_) {
        const QSignalBlocker quiet(invert_);
        invert_->setChecked(target.invert);
    }
    if (who_) {
        const QSignalBlocker quiet(who_);
        // A person number outside the choices, such as 7, gives -1 and leaves the box without a
        // selection.
        const int index = who_->findData(int(target.person));
        who_->setCurrentIndex(index);
    }
    if (erase_) {
        const QSignalBlocker quiet(erase_);
        erase_->setChecked(session.maskErase());
    }
    if (clear_) clear_->setEnabled(!target.strokes.empty());
    if (hint_) hint_->setText(gradientHint(target));
    // The cast holds because the constructor assigns nothing but a Swatch to this pointer.
    if (swatch_) static_cast<Swatch*>(swatch_)->setSample(target.sample);
    if (prompt_) prompt_->setText(colorPrompt(target));
}

} // namespace lumivale
