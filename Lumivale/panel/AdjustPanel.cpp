#include "panel/AdjustPanel.h"

#include "panel/InfoTab.h"
#include "panel/MasksTab.h"

#include "controls/ColorWheel.h"
#include "controls/CurveEditor.h"
#include "controls/ScrollAnchor.h"
#include "controls/DesktopKeys.h"
#include "controls/ElidedLabel.h"
#include "controls/HistogramView.h"
#include "controls/Icons.h"
#include "controls/MarkedSlider.h"
#include "controls/PanelSection.h"
#include "controls/SliderRow.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "model/Settings.h"
#include "panel/CropPanel.h"
#include "panel/HealingPanel.h"
#include "panel/LookPicker.h"
#include "panel/PresetsTab.h"
#include "panel/SettingsBar.h"
#include "panel/VersionsHistoryTab.h"
#include "recipe/CurveSpline.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QSignalBlocker>
#include <QToolButton>

namespace lumivale {

using Rules = AdjustPanelRules;
using Section = AdjustPanelRules::Section;

// A section's place in the panel: the section, its content while open, what the content was built for,
// and how to show new values in it without rebuilding.
struct AdjustPanel::Slot {
    Section kind;
    PanelSection* section = nullptr;
    QPointer<QWidget> content;
    QString builtFor;
    QList<QPointer<SliderRow>> rows;
    QList<std::function<void(const EditRecipe&)>> updates;
};

namespace {

QLabel* note(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::captionFont());
    label->setWordWrap(true);
    Theme::setTextColour(label, colour);
    return label;
}

QPushButton* smallButton(const QString& title, const QString& help, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(Theme::captionFont());
    button->setToolTip(help);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click leaves the keyboard where it was: a clicked button that a job then disables would pass the
    // focus on down the panel, which scrolls to it.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// A small spinning indicator (a busy bar: no range).
QProgressBar* spinner(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(36, 6);
    return bar;
}

// A segmented picker: one checkable button per label, exactly one on.
QWidget* segmented(const QStringList& labels, const QString& current, const QString& name,
                   std::function<void(const QString&)> pick, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(box);
    for (const QString& label : labels) {
        auto* button = new QPushButton(label, box);
        button->setCheckable(true);
        button->setChecked(label == current);
        button->setFont(Theme::captionFont());
        button->setObjectName(label);
        // The segments share the row's width, however wide their style would make them.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setMinimumWidth(24);
        group->addButton(button);
        row->addWidget(button, 1);
        QObject::connect(button, &QPushButton::clicked, box, [pick, label] { pick(label); });
    }
    return box;
}

// A picked colour's chip.
class Chip : public QAbstractButton {
public:
    Chip(const std::vector<double>& sample, bool selected, QWidget* parent)
        : QAbstractButton(parent), selected_(selected) {
        colour_ = sample.size() >= 3 ? QColor::fromRgbF(float(std::clamp(sample[0], 0.0, 1.0)),
                                                        float(std::clamp(sample[1], 0.0, 1.0)),
                                                        float(std::clamp(sample[2], 0.0, 1.0)))
                                     : Theme::gray();
        setFixedSize(24, 24);
        setToolTip(QStringLiteral("A picked color. Click to adjust it."));
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = selected_ ? 2 : 0.5;
        const QRectF r = QRectF(0, 0, 24, 24).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setBrush(colour_);
        p.setPen(QPen(Qt::white, border));
        p.drawRoundedRect(r, 4, 4);
    }

private:
    QColor colour_;
    bool selected_;
};

// The eyedropper button of the point colour section.
class Eyedropper : public QAbstractButton {
public:
    Eyedropper(bool picking, QWidget* parent) : QAbstractButton(parent), picking_(picking) {
        setFixedSize(24, 24);
        setToolTip(QStringLiteral("Pick a color from the photo"));
        setAccessibleName(QStringLiteral("Pick a color from the photo"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.4);
        QColor fill = picking_ ? Theme::accent() : QColor(Qt::white);
        fill.setAlphaF(picking_ ? 0.5f : 0.08f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0, 0, 24, 24), 4, 4);
        Icons::draw(p, QStringLiteral("eyedropper"), Theme::text(), QRectF(5, 5, 14, 14));
    }

private:
    bool picking_;
};

} // namespace

AdjustPanel::AdjustPanel(AppModel& model, EditSession& session, QWidget* parent)
    : AdjustPanel(std::make_unique<AdjustPanelState>(model, AdjustPanelState::sessionOf(session)), nullptr, session,
                  parent) {}

AdjustPanel::AdjustPanel(AdjustPanelState& state, EditSession& session, QWidget* parent)
    : AdjustPanel(nullptr, &state, session, parent) {}

AdjustPanel::AdjustPanel(std::unique_ptr<AdjustPanelState> own, AdjustPanelState* state, EditSession& session,
                         QWidget* parent)
    : QScrollArea(parent), ownState_(std::move(own)), state_(state ? *state : *ownState_), model_(state_.model()),
      session_(session), typed_(model_) {
    if (ownState_) ownState_->follow(session_);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget;
    body->setAutoFillBackground(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
    body->setPalette(palette);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(18);

    histogram_ = new HistogramView(body);
    histogram_->setOnToggleClipping([this] { state_.toggleClipping(); });
    column_->addWidget(histogram_);
    camera_ = new QLabel(body);
    camera_->setTextFormat(Qt::PlainText);
    camera_->setFont(Theme::captionFont());
    camera_->setAlignment(Qt::AlignHCenter);
    // The line keeps its place, empty for a photo without a summary, so stepping photos moves no control.
    camera_->setFixedHeight(QFontMetrics(camera_->font()).height());
    Theme::setTextColour(camera_, Theme::secondaryText());
    column_->addWidget(camera_);
    column_->addStretch(1);
    setWidget(body);
    new ScrollAnchor(this);

    connect(&model_, &AppModel::recipesChanged, this, [this] { later_.schedule(); });
    connect(&model_, &AppModel::selectedIDChanged, this, [this] { later_.schedule(); });
    // A slider, curve point or wheel held across a change of photo lets go there: its last value lands on
    // its own photo, and the control then shows the next photo's without a point of the old drag.
    connect(&model_, &AppModel::gestureCut, this, [this] {
        for (MarkedSlider* slider : findChildren<MarkedSlider*>()) slider->endDrag();
        for (CurveEditor* curve : findChildren<CurveEditor*>()) curve->dragEnded();
        for (ColorWheel* wheel : findChildren<ColorWheel*>()) wheel->dragEnded();
    });
    connect(&model_, &AppModel::autoBusyChanged, this, [this] { later_.schedule(); });
    connect(&model_, &AppModel::mergingChanged, this, [this] { later_.schedule(); });
    connect(&state_, &AdjustPanelState::changed, this, [this] { later_.schedule(); });
    connect(&model_.settings(), &Settings::valueChanged, this, [this](const QString& key) {
        if (key.startsWith(QStringLiteral("panel."))) later_.schedule();
    });
    for (auto signal : {&EditSession::croppingChanged, &EditSession::healingChanged, &EditSession::panelTabChanged})
        connect(&session_, signal, this, [this] { later_.schedule(); });
    // Asked for after the page is switched, so the scroll waits for the refresh that brings the page.
    connect(&session_, &EditSession::revealMasksChanged, this, [this] {
        revealWanted_ = true;
        later_.schedule();
    });
    refresh();
}

AdjustPanel::~AdjustPanel() {
    // The sections go first, while the slots their content reads still exist.
    for (Slot* slot : std::as_const(slots_)) delete slot->section;
    qDeleteAll(slots_);
    slots_.clear();
    // The page's views may call the state as they go.
    delete page_;
}

bool AdjustPanel::focusNextPrevChild(bool next) {
    // A focused control that goes away (a clicked tab's rows, a rebuilt list) passes the keyboard on: no
    // reason to scroll to where it lands, away from where the user is working.
    if (const QWidget* focused = QApplication::focusWidget(); focused && !focused->isVisible())
        return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}

QWidget* AdjustPanel::makePage(Page page) {
    switch (page) {
    case Page::crop: return new CropPanel(model_, session_);
    case Page::healing: return new HealingPanel(model_, session_);
    case Page::presets: return new PresetsTab(model_);
    case Page::masks: return new MasksTab(model_, session_);
    case Page::history: return new VersionsHistoryTab(model_);
    case Page::info: return new InfoTab(model_, session_, files_);
    case Page::settingsBar: return new SettingsBar(model_);
    case Page::lookPicker: return new LookPicker(model_);
    }
    return new QWidget;
}

QString AdjustPanel::wantedPage() const {
    if (session_.cropping()) return QStringLiteral("crop");
    if (session_.healing()) return QStringLiteral("healing");
    return rawValue(session_.panelTab()).toLower();
}

// A page is made when it comes and dropped when it goes, so a hidden page holds no state and does no work.
void AdjustPanel::showPage() {
    const QString wanted = wantedPage();
    if (page_ && page_->objectName() == wanted) return;
    dropPage();
    // One page in a stack of the given spacing, or the page itself.
    const auto stack = [](QWidget* inner, int spacing) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        layout->addWidget(inner);
        return box;
    };
    QWidget* page = nullptr;
    if (wanted == QStringLiteral("crop"))
        page = stack(makePage(Page::crop), 0);
    else if (wanted == QStringLiteral("healing"))
        page = stack(makePage(Page::healing), 10);
    else if (wanted == QStringLiteral("presets"))
        page = stack(makePage(Page::presets), 8);
    else if (wanted == QStringLiteral("masks"))
        page = stack(makePage(Page::masks), 0);
    else if (wanted == QStringLiteral("history"))
        page = stack(makePage(Page::history), 0);
    else if (wanted == QStringLiteral("info"))
        page = stack(makePage(Page::info), 0);
    else
        page = buildEditPage();
    page->setObjectName(wanted);
    page_ = page;
    // Below the camera line, above the closing stretch.
    column_->insertWidget(column_->count() - 1, page_);
}

QWidget* AdjustPanel::buildEditPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    for (const Page top : {Page::settingsBar, Page::lookPicker}) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(makePage(top), 1, Qt::AlignVCenter);
        layout->addLayout(line);
    }
    for (const Section kind : Rules::sections()) {
        auto* slot = new Slot{kind};
        slots_.insert(int(kind), slot);
        // The open state lives in the settings, open until the user closes it.
        const bool open = model_.settings().boolValue(Rules::openKey(kind)).value_or(true);
        slot->section = new PanelSection(Rules::title(kind), [this, kind] { return buildContent(kind); }, open, page);
        slot->section->onToggle = [this, kind](bool open) { model_.settings().setValue(Rules::openKey(kind), open); };
        slot->section->onReset = [this, kind] { state_.resetSection(kind); };
        slot->section->onPeek = [this, kind](bool pressed) { state_.peek(kind, pressed); };
        layout->addWidget(slot->section);
    }
    resetAll_ = new QPushButton(QStringLiteral("Reset all edits"), page);
    resetAll_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(resetAll_, &QPushButton::clicked, this, [this] { state_.resetAll(); });
    layout->addWidget(resetAll_, 0, Qt::AlignRight);
    return page;
}

void AdjustPanel::dropPage() {
    if (!page_) return;
    if (reveal_) reveal_->stop();
    // Hidden first, so rows in use end their typing, drags and peeks while their slots still exist; deleted
    // later, as the change may come from a click inside the page.
    page_->hide();
    column_->removeWidget(page_);
    page_->deleteLater();
    page_ = nullptr;
    qDeleteAll(slots_);
    slots_.clear();
    resetAll_ = nullptr;
}

void AdjustPanel::revealMasks() {
    if (!page_ || page_->objectName() != QStringLiteral("masks")) return;
    if (!reveal_) {
        reveal_ = new QVariantAnimation(this);
        reveal_->setDuration(250);
        reveal_->setEasingCurve(QEasingCurve::InOutQuad);
        reveal_->setStartValue(0.0);
        reveal_->setEndValue(1.0);
        connect(reveal_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
            // Aimed at where the page is now: a page that has just come may still move as the layout settles.
            if (!page_) return reveal_->stop();
            QScrollBar* bar = verticalScrollBar();
            const int target = std::min(page_->mapTo(widget(), QPoint(0, 0)).y(), bar->maximum());
            bar->setValue(int(std::lround(revealFrom_ + (target - revealFrom_) * progress.toDouble())));
        });
    }
    reveal_->stop();
    revealFrom_ = verticalScrollBar()->value();
    reveal_->start();
}

PanelSection* AdjustPanel::section(Section kind) const {
    const Slot* slot = slots_.value(int(kind));
    return slot ? slot->section : nullptr;
}

SliderRow* AdjustPanel::row(Section kind, const QString& title) const {
    const Slot* slot = slots_.value(int(kind));
    if (!slot) return nullptr;
    for (const auto& row : slot->rows)
        if (row && row->spec().title == title) return row;
    return nullptr;
}

QWidget* AdjustPanel::control(Section kind, const QString& name) const {
    const Slot* slot = slots_.value(int(kind));
    return slot && slot->content ? slot->content->findChild<QWidget*>(name) : nullptr;
}

bool AdjustPanel::inUse(const Slot& slot) const {
    for (const auto& row : slot.rows)
        if (row && (row->isTyping() || row->slider()->dragging())) return true;
    return false;
}

void AdjustPanel::refresh() {
    showPage();
    if (revealWanted_) {
        revealWanted_ = false;
        revealMasks();
    }
    const EditRecipe recipe = model_.currentRecipe();
    const auto& source = state_.source();
    histogram_->setHistogram(state_.histogram());
    histogram_->setClipping(state_.showClipping());
    const auto summary = Rules::cameraSummary(source);
    camera_->setText(summary.value_or(QString()));
    for (Slot* slot : std::as_const(slots_)) {
        const Section kind = slot->kind;
        PanelSection* section = slot->section;
        section->setOpen(model_.settings().boolValue(Rules::openKey(kind)).value_or(true));
        section->setChanged(Rules::changed(kind, recipe));
        if (kind == Section::whiteBalance) section->setTrailing(Rules::temperatureReadout(recipe.whiteBalance, source));
        // A closed section has no content (what it had is on its way out).
        if (!slot->content || section->content() != slot->content) continue;
        if (signature(kind, recipe) != slot->builtFor && !inUse(*slot)) {
            fill(*slot, recipe);
        } else {
            for (const auto& update : std::as_const(slot->updates)) update(recipe);
        }
    }
    if (resetAll_) resetAll_->setEnabled(!recipe.isUnedited());
}

QWidget* AdjustPanel::buildContent(Section kind) {
    auto* content = new QWidget;
    Slot* slot = slots_.value(int(kind));
    if (!slot) return content;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    slot->content = content;
    fill(*slot, model_.currentRecipe());
    return content;
}

SliderRow* AdjustPanel::addRow(Slot& slot, QVBoxLayout* layout, const Rules::Row& plan,
                               std::function<double(const EditRecipe&)> get,
                               std::function<void(EditRecipe&, double)> set, std::function<void(double)> write,
                               std::optional<QColor> dot) {
    auto* row = new SliderRow({plan.title, plan.lo, plan.hi, plan.decimals, QString(), dot, plan.resetTo});
    row->setObjectName(plan.key);
    row->onBegin = [this] { state_.beginEdit(); };
    row->onChange = std::move(write);
    row->onFocus = [this, row, set](bool on) {
        model_.setTypingInPanel(on);
        if (on)
            typed_.began(row, row->typedTaker(), set);
        else
            typed_.ended(row);
        if (!on) later_.schedule();
    };
    row->onDrag = [this](bool on) {
        if (on) return;
        state_.endDrag();
        later_.schedule();
    };
    row->setValue(get(model_.currentRecipe()));
    slot.updates.append([row, get](const EditRecipe& recipe) { row->setValue(get(recipe)); });
    slot.rows.append(row);
    if (plan.indented) {
        auto* inset = new QWidget;
        auto* box = new QHBoxLayout(inset);
        box->setContentsMargins(12, 0, 0, 0);
        box->addWidget(row);
        auto* dim = new QGraphicsOpacityEffect(inset);
        dim->setOpacity(0.85);
        inset->setGraphicsEffect(dim);
        layout->addWidget(inset);
    } else {
        layout->addWidget(row);
    }
    return row;
}

QString AdjustPanel::signature(Section kind, const EditRecipe& recipe) const {
    const auto& source = state_.source();
    const auto keys = [](const QList<Rules::Row>& rows) {
        QStringList list;
        for (const auto& row : rows) list.append(row.key + u':' + row.title);
        return list.join(u',');
    };
    switch (kind) {
    case Section::whiteBalance: return source && source->isRaw ? QStringLiteral("raw") : QStringLiteral("bitmap");
    case Section::color: return keys(Rules::colorRows(recipe));
    case Section::colorMixer: return Rules::label(state_.mixer());
    case Section::pointColor: {
        QStringList ids;
        for (const PointColor& point : recipe.points) ids.append(point.id);
        return ids.join(u',') + u'|' + state_.selectedPointID().value_or(QString()) + u'|' +
               QString::number(state_.pickingPoint());
    }
    case Section::denoise:
        return keys(Rules::denoiseRows(recipe, source)) + u'|' + QString::number(recipe.detail.aiDenoise > 0);
    case Section::detail: return keys(Rules::detailRows(recipe)) + u'|' + QString::number(Rules::showsLensCorrection(source));
    case Section::effects: return keys(Rules::effectsRows(recipe));
    case Section::light:
    case Section::curve:
    case Section::colorGrading: break;
    }
    return QStringLiteral("fixed");
}

void AdjustPanel::fill(Slot& slot, const EditRecipe& recipe) {
    QWidget* content = slot.content;
    auto* layout = static_cast<QVBoxLayout*>(content->layout());
    // Out with the old rows (none of them is in use), in with the rows this recipe shows.
    for (QWidget* w : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout())
            delete inner; // its widgets are the content's children, gone above
        else
            delete item;
    }
    slot.rows.clear();
    slot.updates.clear();
    slot.builtFor = signature(slot.kind, recipe);
    const auto& source = state_.source();
    const auto keyPathRow = [this, &slot, layout](const Rules::Row& plan) {
        const RecipeKeyPath path = plan.path;
        return addRow(slot, layout, plan, path.get, path.set, [this, path](double v) { model_.setRecipeValue(v, path); });
    };
    const auto hbox = [layout](int spacing) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(spacing);
        layout->addLayout(line);
        return line;
    };
    const auto toggle = [this, content, &slot](const QString& title, const QString& name, const QString& help,
                                               std::function<bool(const EditRecipe&)> get, std::function<void(bool)> set) {
        auto* box = new QCheckBox(title, content);
        box->setObjectName(name);
        box->setFont(Theme::calloutFont());
        box->setToolTip(help);
        box->setChecked(get(model_.currentRecipe()));
        connect(box, &QCheckBox::clicked, this, [set](bool on) { set(on); });
        slot.updates.append([box, get](const EditRecipe& recipe) {
            const QSignalBlocker quiet(box);
            box->setChecked(get(recipe));
        });
        return box;
    };

    switch (slot.kind) {
    case Section::light: {
        QHBoxLayout* line = hbox(6);
        auto* autoButton = smallButton(QStringLiteral("Auto"),
                                       desktopKeys(QStringLiteral("Work out the Light sliders and Vibrance from the photo "
                                                                  "itself (⌘U). Shift-double-click one slider's name to "
                                                                  "set just that one.")),
                                       content);
        autoButton->setObjectName(QStringLiteral("auto"));
        connect(autoButton, &QPushButton::clicked, this, [this] { state_.runAuto(std::nullopt); });
        auto* busy = spinner(content);
        line->addWidget(autoButton);
        line->addWidget(busy);
        line->addStretch(1);
        const auto showBusy = [this, autoButton, busy](const EditRecipe&) {
            autoButton->setEnabled(state_.source() && model_.autoBusy() == 0);
            busy->setVisible(model_.autoBusy() > 0);
        };
        showBusy(recipe);
        slot.updates.append(showBusy);
        const QList<std::optional<AdjustPanelState::ClipSide>> sides{
            AdjustPanelState::ClipSide::high, std::nullopt, AdjustPanelState::ClipSide::high,
            AdjustPanelState::ClipSide::low, AdjustPanelState::ClipSide::high, AdjustPanelState::ClipSide::low};
        const QList<Rules::Row> rows = Rules::lightRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            SliderRow* row = keyPathRow(rows[i]);
            const RecipeKeyPath path = rows[i].path;
            row->onAuto = [this, path] { state_.runAuto(path); };
            if (const auto side = sides[i]) {
                row->onDrag = [this, row, side](bool on) {
                    state_.setClipDrag(on, row->slider()->pressModifiers() & Qt::AltModifier, *side);
                    if (on) return;
                    state_.endDrag();
                    later_.schedule();
                };
            }
        }
        break;
    }
    case Section::curve: {
        QStringList labels;
        for (auto c : {Rules::CurveChannel::rgb, Rules::CurveChannel::red, Rules::CurveChannel::green, Rules::CurveChannel::blue})
            labels.append(Rules::label(c));
        layout->addWidget(segmented(labels, Rules::label(state_.channel()), QStringLiteral("channel"),
                                    [this](const QString& label) {
                                        if (const auto c = Rules::curveChannel(label)) state_.setChannel(*c);
                                    },
                                    content));
        auto* editor = new CurveEditor(content);
        editor->setObjectName(QStringLiteral("curve"));
        editor->spline = [](const CurveEditing::Points& points, double x) {
            std::vector<CurvePoint> knots;
            knots.reserve(size_t(points.size()));
            for (const QPointF& p : points) knots.push_back({p.x(), p.y()});
            return CurveSpline(knots).value(x);
        };
        editor->onBegin = [this] { state_.beginEdit(); };
        editor->onChange = [this](const CurveEditing::Points& points) {
            std::vector<CurvePoint> knots;
            knots.reserve(size_t(points.size()));
            for (const QPointF& p : points) knots.push_back({p.x(), p.y()});
            state_.setCurvePoints(knots);
        };
        const auto showCurve = [this, editor](const EditRecipe& r) {
            CurveEditing::Points points;
            for (const CurvePoint& p : Rules::curvePoints(r, state_.channel())) points.append(QPointF(p.x, p.y));
            editor->setPoints(points);
            editor->setColor(Rules::channelColour(state_.channel()));
            if (auto* picker = editor->parentWidget()->findChild<QWidget*>(QStringLiteral("channel")))
                if (auto* button = picker->findChild<QPushButton*>(Rules::label(state_.channel()))) button->setChecked(true);
        };
        showCurve(recipe);
        slot.updates.append(showCurve);
        layout->addWidget(editor);
        layout->addWidget(note(QStringLiteral("Click the line to add a point. Drag a point out of the box to remove it."),
                               Theme::tertiaryText(), content));
        for (const auto& plan : Rules::curveRegionRows()) keyPathRow(plan);
        break;
    }
    case Section::whiteBalance: {
        QHBoxLayout* line = hbox(8);
        auto* pick = new QToolButton(content);
        pick->setObjectName(QStringLiteral("pick"));
        pick->setText(QStringLiteral("Pick"));
        pick->setIcon(Icons::symbol(QStringLiteral("eyedropper")));
        pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        pick->setCheckable(true);
        pick->setToolTip(QStringLiteral("Click something in the photo that should be neutral gray or white (W)"));
        connect(pick, &QToolButton::clicked, this, [this] { state_.toggleWhitePick(); });
        auto* autoButton = smallButton(QStringLiteral("Auto"),
                                       QStringLiteral("Balance the photo as a whole. Good for a color cast; it will cool "
                                                      "down a sunset."),
                                       content);
        autoButton->setObjectName(QStringLiteral("auto"));
        connect(autoButton, &QPushButton::clicked, this, [this] { state_.autoWhiteBalance(); });
        line->addWidget(pick);
        line->addWidget(autoButton);
        if (source && source->isRaw) {
            auto* preset = new QToolButton(content);
            preset->setObjectName(QStringLiteral("preset"));
            preset->setText(QStringLiteral("Preset"));
            preset->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(preset);
            menu->addAction(QStringLiteral("As shot"), this, [this] { state_.resetSection(Section::whiteBalance); });
            menu->addSeparator();
            for (const auto& p : Rules::whiteBalancePresets())
                menu->addAction(Rules::presetTitle(p), this, [this, p] { state_.applyWhiteBalancePreset(p); });
            preset->setMenu(menu);
            line->addWidget(preset);
        }
        line->addStretch(1);
        auto* hint = note(QStringLiteral("Click something that should be neutral: a white shirt, gray pavement, a cloud."),
                          Theme::secondaryText(), content);
        hint->setObjectName(QStringLiteral("hint"));
        layout->addWidget(hint);
        const auto showTools = [this, line, pick, hint](const EditRecipe&) {
            for (int i = 0; i < line->count(); ++i)
                if (QWidget* w = line->itemAt(i)->widget()) w->setEnabled(state_.source().has_value());
            pick->setChecked(state_.pickingWhite());
            hint->setVisible(state_.pickingWhite());
        };
        showTools(recipe);
        slot.updates.append(showTools);
        for (const auto& plan : Rules::whiteBalanceRows()) keyPathRow(plan);
        break;
    }
    case Section::color: {
        layout->addWidget(toggle(QStringLiteral("Black and white"), QStringLiteral("monochrome"),
                                 QStringLiteral("The color mixer's Luminance sliders then set how bright each color comes out (V)"),
                                 [](const EditRecipe& r) { return r.color.monochrome; },
                                 [this](bool on) { state_.setMonochrome(on); }));
        for (const auto& plan : Rules::colorRows(recipe)) {
            SliderRow* row = keyPathRow(plan);
            if (plan.key == QStringLiteral("vibrance")) {
                const RecipeKeyPath path = plan.path;
                row->onAuto = [this, path] { state_.runAuto(path); };
            }
        }
        break;
    }
    case Section::colorMixer: {
        QStringList labels;
        for (auto m : {Rules::MixerMode::hue, Rules::MixerMode::saturation, Rules::MixerMode::luminance})
            labels.append(Rules::label(m));
        layout->addWidget(segmented(labels, Rules::label(state_.mixer()), QStringLiteral("mode"),
                                    [this](const QString& label) {
                                        if (const auto m = Rules::mixerMode(label)) state_.setMixer(*m);
                                    },
                                    content));
        for (int band = 0; band < HSL::bandCount; ++band) {
            const RecipeKeyPath path = Rules::mixerPath(state_.mixer(), band);
            const Rules::Row plan{HSL::bandNames().value(band), path, -100, 100, 0, 0.0, false, HSL::bandNames().value(band)};
            addRow(slot, layout, plan, path.get, path.set, [this, path](double v) { model_.setRecipeValue(v, path); },
                   Rules::mixerSwatches().value(band));
        }
        break;
    }
    case Section::pointColor: {
        QHBoxLayout* line = hbox(6);
        const auto& selected = state_.selectedPointID();
        for (const PointColor& point : recipe.points) {
            const bool isSelected = selected == point.id;
            auto* chip = new Chip(point.sample, isSelected, content);
            chip->setObjectName(QStringLiteral("chip:") + point.id);
            const QString id = point.id;
            connect(chip, &QAbstractButton::clicked, this, [this, isSelected, id] { state_.selectPointColor(isSelected, id); });
            line->addWidget(chip);
        }
        auto* dropper = new Eyedropper(state_.pickingPoint(), content);
        dropper->setObjectName(QStringLiteral("eyedropper"));
        connect(dropper, &QAbstractButton::clicked, this, [this] { state_.togglePointPicking(); });
        line->addWidget(dropper);
        line->addStretch(1);
        slot.updates.append([dropper](const EditRecipe& r) {
            dropper->setEnabled(qsizetype(r.points.size()) < Rules::maxPointColors);
        });
        dropper->setEnabled(qsizetype(recipe.points.size()) < Rules::maxPointColors);
        if (state_.pickingPoint())
            layout->addWidget(note(QStringLiteral("Click the photo on the color you want to change."), Theme::secondaryText(), content));
        const bool found = selected && std::any_of(recipe.points.begin(), recipe.points.end(),
                                                   [&selected](const PointColor& p) { return p.id == *selected; });
        if (found) {
            const QString id = *selected;
            using Field = Rules::PointField;
            const struct {
                const char* title;
                Field field;
                double lo, fallback;
            } rows[] = {{"Hue shift", Field::hue, -100, 0},
                        {"Saturation shift", Field::saturation, -100, 0},
                        {"Luminance shift", Field::luminance, -100, 0},
                        {"Range", Field::range, 0, 50}};
            for (const auto& r : rows) {
                const Field field = r.field;
                const double fallback = r.fallback;
                Rules::Row plan{r.title, {}, r.lo, 100, 0, fallback, false, r.title};
                addRow(slot, layout, plan,
                       [id, field, fallback](const EditRecipe& recipe) {
                           return Rules::pointColorValue(recipe, id, field, fallback);
                       },
                       [id, field](EditRecipe& recipe, double v) { Rules::setPointColorValue(recipe, id, field, v); },
                       [this, id, field](double v) { state_.setPointColorValue(id, field, v); });
            }
            auto* remove = smallButton(QStringLiteral("Remove this color"), QString(), content);
            remove->setObjectName(QStringLiteral("remove"));
            connect(remove, &QPushButton::clicked, this, [this, id] { state_.removePointColor(id); });
            layout->addWidget(remove);
        } else if (recipe.points.empty() && !state_.pickingPoint()) {
            layout->addWidget(note(QStringLiteral("Pick one exact color from the photo (a jacket, a wall, skin) and shift only that."),
                                   Theme::tertiaryText(), content));
        }
        break;
    }
    case Section::colorGrading: {
        const auto wheel = [this, &slot, content](const QString& title, RecipeKeyPath hue, RecipeKeyPath amount) {
            auto* w = new ColorWheel(title, 78, content);
            w->setObjectName(title);
            w->onBegin = [this] { state_.beginEdit(); };
            w->onHue = [this, hue](double v) { model_.setRecipeValue(v, hue); };
            w->onAmount = [this, amount](double v) { model_.setRecipeValue(v, amount); };
            w->readAmount = [this, amount] { return model_.recipeValue(amount); };
            const auto show = [w, hue, amount](const EditRecipe& r) { w->setValues(hue.get(r), amount.get(r)); };
            show(model_.currentRecipe());
            slot.updates.append(show);
            return w;
        };
#define GRADE(f) RecipeKeyPath{[](const EditRecipe& r) { return r.grade.f; }, [](EditRecipe& r, double v) { r.grade.f = v; }}
        QHBoxLayout* wheels = hbox(10);
        wheels->addStretch(1);
        wheels->addWidget(wheel(QStringLiteral("Shadows"), GRADE(shadowHue), GRADE(shadowAmount)), 0, Qt::AlignTop);
        wheels->addWidget(wheel(QStringLiteral("Midtones"), GRADE(midHue), GRADE(midAmount)), 0, Qt::AlignTop);
        wheels->addWidget(wheel(QStringLiteral("Highlights"), GRADE(highlightHue), GRADE(highlightAmount)), 0, Qt::AlignTop);
        wheels->addStretch(1);
        QHBoxLayout* global = hbox(12);
        global->addWidget(wheel(QStringLiteral("Global"), GRADE(globalHue), GRADE(globalAmount)));
#undef GRADE
        auto* sliders = new QVBoxLayout;
        sliders->setSpacing(6);
        global->addLayout(sliders, 1);
        const QList<Rules::Row> rows = Rules::gradingRows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const RecipeKeyPath path = rows[i].path;
            addRow(slot, i < 2 ? sliders : layout, rows[i], path.get, path.set,
                   [this, path](double v) { model_.setRecipeValue(v, path); });
        }
        layout->addWidget(note(QStringLiteral("Drag in a wheel: the direction is the color, the distance from the middle "
                                              "is how much. Double-click to clear."),
                               Theme::tertiaryText(), content));
        break;
    }
    case Section::denoise: {
        QHBoxLayout* line = hbox(8);
        auto* autoButton = smallButton(QStringLiteral("Auto"), QStringLiteral("Measure this photo's noise and set the amount to match"), content);
        autoButton->setObjectName(QStringLiteral("auto"));
        connect(autoButton, &QPushButton::clicked, this, [this] { state_.measureNoiseAuto(); });
        auto* busy = spinner(content);
        auto* noteLabel = note(QString(), Theme::secondaryText(), content);
        noteLabel->setObjectName(QStringLiteral("note"));
        line->addWidget(autoButton);
        line->addWidget(busy);
        line->addWidget(noteLabel, 1);
        line->addStretch(1);
        const auto showAuto = [this, autoButton, busy, noteLabel](const EditRecipe&) {
            autoButton->setEnabled(state_.source() && !state_.denoiseBusy());
            busy->setVisible(state_.denoiseBusy());
            noteLabel->setText(state_.denoiseNote().value_or(QString()));
            noteLabel->setVisible(state_.denoiseNote().has_value());
        };
        showAuto(recipe);
        slot.updates.append(showAuto);
        for (const auto& plan : Rules::denoiseRows(recipe, source)) {
            if (plan.key == QStringLiteral("aiDenoise")) continue;
            keyPathRow(plan);
            if (plan.key == QStringLiteral("denoiseColor")) {
                auto* coarse = toggle(QStringLiteral("Coarse grain"), QStringLiteral("coarseGrain"),
                                      QStringLiteral("For noise that comes in clumps and dots rather than fine grain, as in "
                                                     "a resized or heavily compressed high-ISO photo. Auto turns it on when "
                                                     "the photo needs it."),
                                      [](const EditRecipe& r) { return r.detail.denoiseClumps; },
                                      [this](bool on) { state_.setCoarseGrain(on); });
                auto* inset = new QWidget(content);
                auto* box = new QHBoxLayout(inset);
                box->setContentsMargins(12, 0, 0, 0);
                box->addWidget(coarse);
                layout->addWidget(inset);
            }
        }
        QHBoxLayout* ai = hbox(8);
        const bool on = recipe.detail.aiDenoise > 0;
        auto* run = smallButton(on ? QStringLiteral("Redo AI Denoise") : QStringLiteral("AI Denoise"),
                                QStringLiteral("Runs a model trained on real noisy photos over the whole picture (about ten "
                                               "seconds for a small photo, up to a minute for a large one) and switches the "
                                               "photo to the cleaned result. Nothing new is added to your folder and the "
                                               "original file is not changed."),
                                content);
        run->setObjectName(QStringLiteral("aiDenoise"));
        connect(run, &QPushButton::clicked, this, [this] { model_.denoiseSelection(); });
        auto* remove = smallButton(QStringLiteral("Remove"), QStringLiteral("Go back to the photo's own picture"), content);
        remove->setObjectName(QStringLiteral("removeDenoise"));
        connect(remove, &QPushButton::clicked, this, [this] { model_.removeDenoise(); });
        auto* jobBusy = spinner(content);
        // One line beside the buttons, shortened in its middle where it does not fit: the percentage stays.
        auto* status = new ElidedLabel(content);
        status->setFont(Theme::captionFont());
        Theme::setTextColour(status, Theme::secondaryText());
        status->setObjectName(QStringLiteral("status"));
        ai->addWidget(run);
        ai->addWidget(remove);
        ai->addWidget(jobBusy);
        ai->addWidget(status, 1);
        const auto showJob = [this, run, remove, jobBusy, status](const EditRecipe& r) {
            const bool running = model_.merging().has_value();
            run->setEnabled(state_.source() && !running);
            remove->setVisible(r.detail.aiDenoise > 0 && !running);
            jobBusy->setVisible(running);
            status->setVisible(running);
            status->setFullText(model_.merging().value_or(QString()));
        };
        showJob(recipe);
        slot.updates.append(showJob);
        if (on) {
            for (const auto& plan : Rules::denoiseRows(recipe, source))
                if (plan.key == QStringLiteral("aiDenoise")) keyPathRow(plan);
            auto* label = new QWidget(content);
            auto* labelLine = new QHBoxLayout(label);
            labelLine->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel(label);
            icon->setPixmap(Icons::symbol(QStringLiteral("sparkles"), Theme::secondaryText()).pixmap(14, 14));
            labelLine->addWidget(icon, 0, Qt::AlignTop);
            labelLine->addWidget(note(QStringLiteral("AI Denoise is on. At 100 the photo is fully smooth; lower values bring "
                                                     "back fine brightness grain (never color noise), which keeps skin and "
                                                     "fabric natural. The sliders above are not added on top."),
                                      Theme::secondaryText(), label),
                                 1);
            layout->addWidget(label);
        }
        layout->addWidget(note(QStringLiteral("Amount cleans as you drag. AI Denoise goes much further on real high-ISO "
                                              "photos and takes a little while. Zoom to 100% (Z) to judge either."),
                               Theme::tertiaryText(), content));
        break;
    }
    case Section::detail: {
        const QList<Rules::Row> rows = Rules::detailRows(recipe);
        for (const auto& plan : rows) {
            if (plan.key == QStringLiteral("distortion") && Rules::showsLensCorrection(source))
                layout->addWidget(toggle(QStringLiteral("Lens correction"), QStringLiteral("lensCorrection"), QString(),
                                         [](const EditRecipe& r) { return r.detail.lensCorrection; },
                                         [this](bool on) { state_.setLensCorrection(on); }));
            keyPathRow(plan);
        }
        layout->addWidget(note(QStringLiteral("Zoom to 100% (Z) to judge sharpening and noise."), Theme::tertiaryText(), content));
        break;
    }
    case Section::effects:
        for (const auto& plan : Rules::effectsRows(recipe)) keyPathRow(plan);
        break;
    }
}

} // namespace lumivale
