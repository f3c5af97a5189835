/*
 * Shows the marks shared by the target photos and changes them on a click. showModel condenses the
 * targets into marks_, and the buttons' drawing functions read marks_ whenever they paint. A click
 * on a flag or star works out the new value from marks_, while a label click asks the model for
 * the targets again; the model then applies the value. Its change signals lead back through
 * later_, so the buttons do not alter marks_ themselves.
 */
#include "browser/MarksBar.h"

#include "browser/LabelDot.h"
#include "browser/MarkButton.h"
#include "catalog/ColorLabel.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <numeric>

namespace lumivale {

namespace {

constexpr qreal symbolSize = 17; // the symbols of a 15-point font

// Scales the alpha the colour already has: 0.5 scaled by 0.6 gives 0.3.
QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

void drawSymbol(QPainter& painter, const QRectF& cell, const QString& name, const QColor& tint) {
    // toAlignedRect rounds outwards to whole pixels. In a 24 by 28 cell the box starts at 3.5, 5.5
    // and the symbol gets 18 by 18 pixels from 3, 5.
    const QRectF box(cell.center() - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize));
    Icons::symbol(name, tint).paint(&painter, box.toAlignedRect());
}

} // namespace

MarksBar::Marks MarksBar::Marks::of(const QList<Photo>& targets) {
    // Lists the positions 0 to n - 1, so that the other overload does the work for a plain list
    // too.
    std::vector<qsizetype> all(size_t(targets.size()));
    std::iota(all.begin(), all.end(), qsizetype(0));
    return of(targets, all);
}

// targets holds positions in photos and each must be in range. Two photos rated 3 and 5, both
// picked, give lowestRating 3 and commonFlag 1.
MarksBar::Marks MarksBar::Marks::of(const QList<Photo>& photos, const std::vector<qsizetype>& targets) {
    Marks marks;
    marks.count = qsizetype(targets.size());
    // Returns before front(), which must not be called on an empty vector.
    if (targets.empty()) return marks;
    const Photo& first = photos[targets.front()];
    marks.lowestRating = first.rating;
    bool sameFlag = true, sameLabel = true;
    for (qsizetype i : targets) {
        const Photo& photo = photos[i];
        marks.lowestRating = std::min(marks.lowestRating, photo.rating);
        sameFlag = sameFlag && photo.flag == first.flag;
        sameLabel = sameLabel && photo.colorLabel == first.colorLabel;
    }
    // Assigned only when all targets agree, so a mixed selection does not pass off the first
    // photo's flag as common.
    if (sameFlag) marks.commonFlag = first.flag;
    if (sameLabel) marks.commonLabel = first.colorLabel;
    return marks;
}

QString MarksBar::pickHelp() { return QStringLiteral("Pick (P)"); }

QString MarksBar::rejectHelp(bool hideRejected) {
    return hideRejected ? QStringLiteral("Reject (X): takes it out of sight. Find it under Rejected in the library.")
                        : QStringLiteral("Reject: mark as not a keeper (X)");
}

QString MarksBar::starHelp(int stars) {
    // arg fills both %1 markers at once and the next arg fills %2: "3 stars (3); 0 clears".
    return QStringLiteral("%1 star%2 (%1); 0 clears").arg(stars).arg(stars == 1 ? "" : "s");
}

QString MarksBar::labelHelp(const QString& name) {
    if (name.isEmpty()) return QStringLiteral(" label");
    return name.left(1).toUpper() + name.mid(1) + QStringLiteral(" label");
}

QString MarksBar::countText(qsizetype count) {
    return count >= 2 ? QStringLiteral("%1 selected").arg(count) : QString();
}

// A press clears the flag only if every target is picked already; a mixed selection becomes picked
// first, and a second press clears it.
qint64 MarksBar::pickPress(const Marks& marks) { return marks.commonFlag == 1 ? 0 : 1; }

qint64 MarksBar::rejectPress(const Marks& marks) { return marks.commonFlag == -1 ? 0 : -1; }

// Compares with the lowest rating. With photos rated 3 and 5, star 3 gives 0 for both, while star
// 5 gives 5.
qint64 MarksBar::starPress(const Marks& marks, int stars) { return marks.lowestRating == stars ? 0 : stars; }

// One photo without the label is enough to set it on all. The label is removed only when every
// target has it; an empty list gives no label too.
std::optional<QString> MarksBar::labelPress(const QList<Photo>& targets, const QString& name) {
    for (const Photo& photo : targets)
        if (photo.colorLabel != name) return name;
    return std::nullopt;
}

MarksBar::MarksBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Without this a child widget does not paint its palette's Window colour, and the ground set
    // below would not show.
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    setPalette(ground);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(12);

    auto* flags = new QHBoxLayout;
    flags->setSpacing(2);
    // The function runs at each paint and reads marks_ afresh, so a new state needs a repaint, not
    // a new function.
    pick_ = new MarkButton(28, [this](QPainter& p, const QRectF& cell, bool) {
        if (marks_.commonFlag == 1) drawSymbol(p, cell, "flag.fill", Qt::white);
        else drawSymbol(p, cell, "flag", withAlpha(Theme::text(), 0.75));
    });
    pick_->setToolTip(pickHelp());
    connect(pick_, &QAbstractButton::clicked, this, [this] { model_.setFlagAndAdvance(pickPress(marks_)); });
    reject_ = new MarkButton(28, [this](QPainter& p, const QRectF& cell, bool) {
        if (marks_.commonFlag == -1) drawSymbol(p, cell, "flag.slash.fill", Theme::destructive());
        else drawSymbol(p, cell, "flag.slash", withAlpha(Theme::text(), 0.75));
    });
    // No tooltip is set here, because its text depends on hideRejected; showModel sets it.
    connect(reject_, &QAbstractButton::clicked, this, [this] { model_.setFlagAndAdvance(rejectPress(marks_)); });
    flags->addWidget(pick_);
    flags->addWidget(reject_);
    row->addLayout(flags);

    auto* starRow = new QHBoxLayout;
    starRow->setSpacing(0);
    for (int n = 1; n <= 5; ++n) {
        // n is captured by value, so each star keeps its own number. Ratings of 2 and 4 fill two
        // stars, the part both photos have.
        auto* star = new MarkButton(24, [this, n](QPainter& p, const QRectF& cell, bool hovering) {
            if (n <= marks_.lowestRating) drawSymbol(p, cell, "star.fill", Theme::yellow());
            else drawSymbol(p, cell, "star", withAlpha(Theme::text(), hovering ? 0.9 : 0.6));
        });
        star->setToolTip(starHelp(n));
        connect(star, &QAbstractButton::clicked, this, [this, n] { model_.setRatingAndAdvance(starPress(marks_, n)); });
        stars_.append(star);
        starRow->addWidget(star);
    }
    row->addLayout(starRow);

    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(0);
    for (const QString& name : colorLabelNames()) {
        auto* label = new MarkButton(24, [this, name](QPainter& p, const QRectF& cell, bool hovering) {
            // The dot counts as set only when all targets share this label.
            const bool set = marks_.commonLabel && *marks_.commonLabel == name;
            const QRectF circle(cell.center() - QPointF(7, 7), QSizeF(14, 14));
            drawLabelDot(p, circle, name, set ? 1.0 : hovering ? 0.85 : 0.55, set ? 2 : 0);
        });
        // labelButton finds the button by this name.
        label->setObjectName(name);
        label->setToolTip(labelHelp(name));
        connect(label, &QAbstractButton::clicked, this,
                [this, name] { model_.setColorLabel(labelPress(model_.targetPhotos(), name)); });
        labels_.append(label);
        labelRow->addWidget(label);
    }
    row->addLayout(labelRow);
    row->addStretch(1);

    count_ = new QLabel;
    count_->setFont(Theme::captionFont());
    Theme::setTextColour(count_, Theme::secondaryText());
    row->addWidget(count_);

    // The signals only schedule later_, whereas refresh runs it. The constructor calls refresh
    // last, when the widgets showModel uses exist.
    const auto changed = [this] { later_.schedule(); };
    connect(&model_, &AppModel::targetPhotosChanged, this, changed);
    connect(&model_, &AppModel::photosChanged, this, changed);
    connect(&model_, &AppModel::hideRejectedChanged, this, changed);
    refresh();
}

// Gives null for a name without a button, so callers have to check.
MarkButton* MarksBar::labelButton(const QString& name) const {
    for (MarkButton* button : labels_)
        if (button->objectName() == name) return button;
    return nullptr;
}

void MarksBar::refresh() { later_.run(); }

void MarksBar::showModel() {
    // Comes first, since the lines below and the drawing functions read marks_.
    marks_ = Marks::of(model_.photos(), model_.targetPositions());
    // With no targets the bar is disabled, and with it the buttons inside, which then draw dimmed
    // and take no clicks.
    setEnabled(marks_.count > 0);
    pick_->setOn(marks_.commonFlag == 1);
    reject_->setOn(marks_.commonFlag == -1);
    reject_->setToolTip(rejectHelp(model_.hideRejected()));
    count_->setText(countText(marks_.count));
    count_->setVisible(marks_.count >= 2);
    update();
    // Stars and label dots are never given an on state here, so setOn cannot trigger their repaint
    // when marks_ changes.
    for (QWidget* child : findChildren<MarkButton*>()) child->update();
}

} // namespace lumivale
