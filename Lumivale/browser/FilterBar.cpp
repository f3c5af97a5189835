/*
 * Builds the strip of filter controls over the photo grid and keeps it in step with the model. A
 * click or keystroke goes out as a changed copy of the model's filter, or through the stacks
 * setter, and the model's signals bring the new state back to showModel(), which sets the controls
 * from it. The static functions hold the rules for texts, toggling and widths without touching a
 * widget. Each showing and each resize ends in fitWidth(), which puts the right-hand group on the
 * first or the second row.
 */
#include "browser/FilterBar.h"

#include "browser/LabelDot.h"
#include "browser/SearchBox.h"
#include "catalog/ColorLabel.h"
#include "controls/ElidedLabel.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

namespace {

constexpr int fractionSteps = 1000; // the progress bar's integer range
constexpr int margin = 14;          // left and right
constexpr int spacing = 14;         // between items

// The filter's colour button: an 11-point dot, dimmed unless it is the chosen label, which is ringed.
class LabelDotButton : public QAbstractButton {
public:
    LabelDotButton(QString name, QWidget* parent = nullptr) : QAbstractButton(parent), name_(std::move(name)) {
        setFixedSize(11, 11);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        // labelButton() finds a dot by its object name, and showModel() compares that name with
        // the filter's label. It is read from the member because the parameter has been moved from
        // by now.
        setObjectName(name_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawLabelDot(painter, QRectF(rect()), name_, isChecked() ? 1.0 : 0.35, isChecked() ? 1.5 : 0);
    }
    // The click is the bar's to act on; the checked state shows the model.
    void nextCheckState() override {}

private:
    QString name_;
};

// A button of the small control size: a push button would be given a desktop-wide minimum width.
QToolButton* smallButton(const QString& title, bool checkable) {
    auto* button = new QToolButton;
    button->setText(title);
    button->setCheckable(checkable);
    button->setFont(Theme::captionFont());
    button->setFocusPolicy(Qt::NoFocus);
    QColor on = Theme::accent();
    on.setAlphaF(0.55f);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgba(255,255,255,0.16); border-radius: 4px;"
                                         " padding: 1px 8px; background: rgba(255,255,255,0.07); }"
                                         "QToolButton:checked { background: %1; }")
                              .arg(on.name(QColor::HexArgb)));
    return button;
}

// A chip wants its whole text and shortens with an ellipsis where the bar has no room for it.
class Chip : public ElidedLabel {
public:
    Chip() : ElidedLabel(nullptr, Qt::ElideRight) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); }
    QSize sizeHint() const override {
        // The label's own hint measures the text as now shortened. Swapping that width for the
        // full text's keeps the style sheet's padding in the sum and lets a shortened chip ask for
        // its room back. With a full text 120 wide, a shown text 50 wide and a label hint of 66,
        // the chip asks for 136.
        QSize size = QLabel::sizeHint();
        size.rwidth() += fontMetrics().horizontalAdvance(fullText()) - fontMetrics().horizontalAdvance(text());
        return size;
    }
    QSize minimumSizeHint() const override {
        QSize size = QLabel::sizeHint();
        // Room for one character, the ellipsis and the padding, so a squeezed chip still shows
        // that something is there.
        size.rwidth() += fontMetrics().horizontalAdvance(QStringLiteral("0…")) - fontMetrics().horizontalAdvance(text());
        return size;
    }
};

ElidedLabel* chip() {
    auto* label = new Chip;
    QFont font = Theme::calloutFont();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QColor ground = Theme::accent();
    ground.setAlphaF(0.35f);
    // Half the chip's height, which is the text plus 2 px of padding above and below, so that the
    // ends are round: a font 16 high gives 10.
    const int radius = (QFontMetrics(font).height() + 4) / 2;
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; padding: 2px 8px; }")
                             .arg(ground.name(QColor::HexArgb))
                             .arg(radius));
    return label;
}

} // namespace

QString FilterBar::flagTitle(FlagFilter flag, qint64 rejectedCount) {
    switch (flag) {
    case FlagFilter::any: return QStringLiteral("All");
    case FlagFilter::picked: return QStringLiteral("Picked");
    case FlagFilter::unflagged: return QStringLiteral("Unflagged");
    case FlagFilter::rejected:
        return rejectedCount < 1 ? QStringLiteral("Rejected") : QStringLiteral("Rejected (%1)").arg(rejectedCount);
    }
    return {};
}

// With 3 stars set, a click on star 3 gives 0, on star 5 gives 5 and on star 2 gives 2.
qint64 FilterBar::nextMinRating(qint64 current, int stars) { return current == stars ? 0 : stars; }

QString FilterBar::andUpText(qint64 minRating) { return minRating > 0 ? QStringLiteral("and up") : QString(); }

std::optional<QString> FilterBar::nextLabel(const std::optional<QString>& current, const QString& name) {
    // An empty optional equals no name, so with no label set a click chooses this one. A click on
    // the chosen label clears it.
    if (current == name) return std::nullopt;
    return name;
}

QString FilterBar::labelHelp(const QString& name) { return QStringLiteral("Show only ") + name; }

QString FilterBar::ratingHelp() { return QStringLiteral("Show photos with at least this many stars"); }

QString FilterBar::stacksHelp() {
    return QStringLiteral("Show each set of look-alike photos as one thumbnail: the best of the set. Click its "
                          "count to open it.");
}

std::optional<QString> FilterBar::placeChip(const PhotoFilter& filter) {
    if (!filter.place) return std::nullopt;
    return QStringLiteral("%1 taken at one place").arg(filter.place->size());
}

std::optional<QString> FilterBar::issueChip(const PhotoFilter& filter) {
    if (!filter.issue) return std::nullopt;
    switch (*filter.issue) {
    case CullIssue::similar: return QStringLiteral("Look-alikes");
    case CullIssue::blink: return QStringLiteral("Blinks");
    case CullIssue::soft: return QStringLiteral("Soft");
    }
    return std::nullopt;
}

bool FilterBar::analysisShown(qint64 done, qint64 total) { return done < total; }

double FilterBar::analysisFraction(qint64 done, qint64 total) {
    // A total of 0 is divided as 1, so an analysis with nothing to do gives 0 and not a division
    // by zero. 30 of 120 gives 0.25, which showModel() turns into 250 of the bar's steps.
    return double(done) / (total < 1 ? 1.0 : double(total));
}

QString FilterBar::analysisHelp(qint64 done, qint64 total) {
    return QStringLiteral("Looking at your photos so they can be searched by what's in them: %1 of %2")
        .arg(done)
        .arg(total);
}

FilterBar::Fit FilterBar::fit(int room, int left, int right) {
    const auto narrowed = [](int over) {
        return std::clamp(SearchBox::fullWidth - over, SearchBox::leastWidth, SearchBox::fullWidth);
    };
    // What one row lacks with the search box at full width, the gap between the groups included.
    // With left 500, right 400 and room 900 it is 14, which the box gives up if it can narrow that
    // far. With room 1000 it is -86, and the clamp keeps the box from growing past its full width.
    const int over = left + spacing + right - room;
    if (over <= SearchBox::fullWidth - SearchBox::leastWidth) return {false, narrowed(over)};
    // On a row of its own the second group has the whole room, so the filters and the gap beside
    // them no longer count.
    return {true, narrowed(right - room)};
}

template <class Change>
void FilterBar::changeFilter(Change change) {
    // The change is made on a copy, so the other fields keep their values and the model learns of
    // it through setFilter().
    PhotoFilter filter = model_.filter();
    change(filter);
    model_.setFilter(filter);
}

FilterBar::FilterBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    setPalette(ground);
    setFont(Theme::calloutFont());

    // Two rows where the window is too small for one: the filters on the first, the rest under them at
    // the right end.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(margin, 7, margin, 7);
    rows->setSpacing(7);
    top_ = new QHBoxLayout;
    top_->setSpacing(spacing);
    rows->addLayout(top_);
    bottom_ = new QHBoxLayout;
    bottom_->setSpacing(spacing);
    bottom_->addStretch(1);
    rows->addLayout(bottom_);
    // Everything starts on the top row, which matches twoRows_ being false at first; fitWidth()
    // moves widgets only when that value changes.
    QHBoxLayout* row = top_;

    // 1. Flag picker, a segmented row sized to its content.
    auto* segments = new QWidget;
    segments->setObjectName("flagPicker");
    segments->setAccessibleName(QStringLiteral("Show"));
    segments->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgba(255,255,255,0.16); background: rgba(255,255,255,0.05);"
        " padding: 2px 9px; margin: 0; border-radius: 0; }"
        "QPushButton:checked { background: rgba(255,255,255,0.26); }"
        "QPushButton#first { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"
        "QPushButton#last { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    // showModel() pairs the buttons with this list by index, and flagButton() uses the filter's
    // integer value as the index. The list therefore has to run in the enum's own order.
    const QList<FlagFilter> flags = allFlagFilters();
    for (qsizetype i = 0; i < flags.size(); ++i) {
        const FlagFilter flag = flags[i];
        auto* button = new QPushButton(flagTitle(flag, 0));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFont(Theme::calloutFont());
        if (i == 0) button->setObjectName("first");
        if (i == flags.size() - 1) button->setObjectName("last");
        connect(button, &QPushButton::clicked, this, [this, flag] {
            changeFilter([flag](PhotoFilter& f) { f.flag = flag; });
            refresh(); // a click on the chosen segment must not leave it unchecked
        });
        flagButtons_.append(button);
        segmentRow->addWidget(button);
    }
    segments->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(segments);

    // 2. Minimum rating.
    auto* rating = new QWidget;
    rating->setToolTip(ratingHelp());
    auto* ratingRow = new QHBoxLayout(rating);
    ratingRow->setContentsMargins(0, 0, 0, 0);
    ratingRow->setSpacing(1);
    for (int n = 1; n <= 5; ++n) {
        auto* star = new QToolButton;
        star->setAutoRaise(true);
        star->setFocusPolicy(Qt::NoFocus);
        star->setIconSize(QSize(14, 14));
        star->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; }"));
        connect(star, &QToolButton::clicked, this, [this, n] {
            changeFilter([n](PhotoFilter& f) { f.minRating = nextMinRating(f.minRating, n); });
        });
        starButtons_.append(star);
        ratingRow->addWidget(star);
    }
    andUp_ = new QLabel;
    andUp_->setFont(Theme::captionFont());
    Theme::setTextColour(andUp_, Theme::secondaryText());
    andUp_->setContentsMargins(4, 0, 0, 0);
    ratingRow->addWidget(andUp_);
    row->addWidget(rating);

    // 3. Colour labels.
    auto* labels = new QHBoxLayout;
    labels->setSpacing(5);
    for (const QString& name : colorLabelNames()) {
        auto* dot = new LabelDotButton(name);
        dot->setToolTip(labelHelp(name));
        connect(dot, &QAbstractButton::clicked, this, [this, name] {
            changeFilter([name](PhotoFilter& f) { f.label = nextLabel(f.label, name); });
        });
        labelButtons_.append(dot);
        labels->addWidget(dot);
    }
    row->addLayout(labels);

    // 4, 5. Toggles.
    edited_ = smallButton(QStringLiteral("Edited"), true);
    // toggled also fires when code checks the button, not just on a click, which is why
    // showModel() blocks its signals while it copies the model's state in.
    connect(edited_, &QAbstractButton::toggled, this,
            [this](bool on) { changeFilter([on](PhotoFilter& f) { f.editedOnly = on; }); });
    row->addWidget(edited_);
    stacks_ = smallButton(QStringLiteral("Stacks"), true);
    stacks_->setToolTip(stacksHelp());
    // Stacking is a setting beside the filter, so "Clear" leaves it as it is.
    connect(stacks_, &QAbstractButton::toggled, this, [this](bool on) { model_.setStacksOn(on); });
    row->addWidget(stacks_);

    // 6. What follows sits at the right end.
    top_->addStretch(1);
    // Counts the items before the stretch, which are the ones filtersWidth() measures. This has to
    // run before the first chip is added, and a new filter has to go in above the stretch to be
    // counted.
    filters_ = top_->count() - 1;

    placeChip_ = chip();
    // The order in ends_ is the order from left to right, since fitWidth() adds the widgets to a
    // row one after another.
    ends_ = {placeChip_};
    row->addWidget(placeChip_);
    issueChip_ = chip();
    ends_.append(issueChip_);
    row->addWidget(issueChip_);

    analysis_ = new QProgressBar;
    analysis_->setFixedWidth(70);
    analysis_->setMaximumHeight(6);
    analysis_->setTextVisible(false);
    analysis_->setRange(0, fractionSteps);
    ends_.append(analysis_);
    row->addWidget(analysis_);

    search_ = new SearchBox;
    search_->onTextEdited = [this](const QString& text) { changeFilter([&text](PhotoFilter& f) { f.text = text; }); };
    search_->onFocus = [model = &model_](bool focused) { model->setTypingInPanel(focused); };
    ends_.append(search_);
    row->addWidget(search_);

    clear_ = smallButton(QStringLiteral("Clear"), false);
    // A default filter also drops the place and the issue, whose chips are plain labels and can't
    // be switched off by a click.
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.setFilter(PhotoFilter()); });
    ends_.append(clear_);
    row->addWidget(clear_);

    // The rejected count changes once per photo when many are marked: read it once.
    const auto changed = [this] { later_.schedule(); };
    connect(&model_, &AppModel::filterChanged, this, [this] { refresh(); });
    connect(&model_, &AppModel::rejectedCountChanged, this, changed);
    connect(&model_, &AppModel::stacksOnChanged, this, changed);
    connect(&model_, &AppModel::analysisDoneChanged, this, changed);
    connect(&model_, &AppModel::analysisTotalChanged, this, changed);
    // Needs all the controls to exist, because showModel() fills them in and then measures them.
    refresh();
}

QAbstractButton* FilterBar::labelButton(const QString& name) const {
    for (QAbstractButton* button : labelButtons_)
        if (button->objectName() == name) return button;
    return nullptr;
}

void FilterBar::refresh() { later_.run(); }

void FilterBar::showModel() {
    const PhotoFilter& filter = model_.filter();
    const QList<FlagFilter> flags = allFlagFilters();
    const qint64 rejected = model_.rejectedCount();
    for (qsizetype i = 0; i < flags.size(); ++i) {
        QAbstractButton* button = flagButtons_[i];
        const QSignalBlocker quiet(button);
        button->setText(flagTitle(flags[i], rejected));
        button->setChecked(filter.flag == flags[i]);
    }
    for (int n = 1; n <= 5; ++n) {
        // With a minimum of 3, stars 1 to 3 are filled and stars 4 and 5 are outlined; with 0 none
        // is filled.
        const bool lit = n <= filter.minRating;
        starButtons_[n - 1]->setIcon(lit ? Icons::symbol("star.fill", Theme::yellow())
                                         : Icons::symbol("star", [] {
                                               QColor c = Theme::secondaryText();
                                               c.setAlphaF(c.alphaF() * 0.6f);
                                               return c;
                                           }()));
        starButtons_[n - 1]->setProperty("lit", lit);
    }
    andUp_->setText(andUpText(filter.minRating));
    for (QAbstractButton* dot : labelButtons_) {
        dot->setChecked(filter.label == dot->objectName());
        dot->update();
    }
    {
        // Without the block, setChecked() would emit toggled and write the state being shown back
        // into the model as if the button had been clicked.
        const QSignalBlocker quiet(edited_);
        edited_->setChecked(filter.editedOnly);
    }
    {
        const QSignalBlocker quiet(stacks_);
        stacks_->setChecked(model_.stacksOn());
    }
    const auto place = placeChip(filter);
    placeChip_->setVisible(bool(place));
    placeChip_->setFullText(place.value_or(QString()));
    const auto issue = issueChip(filter);
    issueChip_->setVisible(bool(issue));
    issueChip_->setFullText(issue.value_or(QString()));
    const qint64 done = model_.analysisDone(), total = model_.analysisTotal();
    analysis_->setVisible(analysisShown(done, total));
    analysis_->setValue(int(analysisFraction(done, total) * fractionSteps));
    analysis_->setToolTip(analysisHelp(done, total));
    search_->setText(filter.text);
    clear_->setVisible(!filter.isDefault());
    // Comes last, because the texts and hidden states set above decide how wide both groups are.
    fitWidth();
}

// The least width is that of the filters and both margins, since the other group can go below
// them. The layout's own minimum counts both groups while they share a row, which would stop the
// window from getting narrow enough to split them.
QSize FilterBar::minimumSizeHint() const {
    // However narrow, the bar fits by taking a second row.
    return {filtersWidth() + 2 * margin, QWidget::minimumSizeHint().height()};
}

void FilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitWidth();
}

// Measured afresh from the items: a layout hears of a changed text (a segment's count) only later.
int FilterBar::filtersWidth() const {
    int width = 0;
    // Stops before the stretch. The colour dots are a nested layout with no widget, so there the
    // item itself is asked; the dots have a fixed size, so its answer doesn't go stale.
    for (int k = 0; k < filters_; ++k) {
        QLayoutItem* item = top_->itemAt(k);
        width += item->widget() ? item->widget()->sizeHint().width() : item->sizeHint().width();
    }
    return width + spacing * (filters_ - 1);
}

int FilterBar::endsWidth() const {
    int width = 0, shown = 0;
    for (QWidget* end : ends_) {
        // Not the same as asking for isVisible(): before the window is shown no child is visible,
        // yet those not hidden on purpose must count.
        if (end->isHidden()) continue;
        // The box counts at full width, as fit() expects. Its present width is the result of the
        // last fit, and measuring that would make each result depend on the one before.
        width += end == search_ ? SearchBox::fullWidth : end->sizeHint().width();
        ++shown;
    }
    return width + spacing * std::max(0, shown - 1);
}

void FilterBar::fitWidth() {
    const Fit f = fit(width() - 2 * margin, filtersWidth(), endsWidth());
    search_->setFixedWidth(f.searchWidth);
    // While the number of rows stays the same, a resize changes just the search box's width and
    // leaves the layouts alone.
    if (f.twoRows == twoRows_) return;
    twoRows_ = f.twoRows;
    // Each widget leaves its old row and joins the end of the new one, after that row's stretch,
    // so the group keeps its order and stays at the right.
    for (QWidget* end : ends_) {
        (twoRows_ ? top_ : bottom_)->removeWidget(end);
        (twoRows_ ? bottom_ : top_)->addWidget(end);
    }
}

} // namespace lumivale
