/*
 * Shows the analysis progress and three kinds of finding in a dialog, and lets the user filter by
 * a finding, flag its photos or undo the last round. build makes the widgets once with empty
 * titles; refresh fills them from the model and runs again on each connected model signal. The
 * buttons act on the model and do not update the sheet themselves, so a changed count or undo
 * state reaches the screen through those signals. The static text functions also serve others:
 * CullBadges takes its help from description.
 */
#include "browser/CullSheet.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/CountText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace lumivale {

namespace {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour = Theme::text()) {
    auto* label = new QLabel(text);
    // Plain text keeps characters such as < from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    Theme::setTextColour(label, colour);
    return label;
}

QPushButton* smallButton(const QString& title) {
    auto* button = new QPushButton(title);
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Enter away from Done.
    button->setAutoDefault(false);
    button->setFont(Theme::captionFont());
    return button;
}

} // namespace

// Counts photos across all sets: sets of 3 and 2 read as "2 sets" with 5 photos in the brackets.
// An empty list reads "0 sets".
QString CullSheet::lookAlikeTitle(const QList<QList<Photo>>& sets) {
    qsizetype photos = 0;
    for (const QList<Photo>& set : sets) photos += set.size();
    const QString count = sets.size() == 1 ? tr("1 set") : tr("%1 sets").arg(sets.size());
    return count + tr(" of look-alike photos (") + CountText::photos(photos) + u')';
}

QString CullSheet::description(CullIssue issue) {
    switch (issue) {
    case CullIssue::similar:
        return tr("Taken together and nearly the same picture. The best of each set is the sharpest one with the "
                  "best faces and nobody blinking.");
    case CullIssue::blink: return tr("A face large enough to judge has both eyes shut.");
    case CullIssue::soft:
        return tr("Much less fine detail than is typical for this shoot. Worth a look before rejecting: a "
                  "deliberately soft photo lands here too.");
    }
    return {};
}

QString CullSheet::blinkTitle(qsizetype blinks) { return tr("%1 with someone blinking").arg(blinks); }

QString CullSheet::softTitle(qsizetype soft) { return tr("%1 clearly softer than the rest").arg(soft); }

// Equal numbers mean nothing is left to look at, so 0 of 0 hides the progress row as well.
bool CullSheet::showsProgress(qint64 done, qint64 total) { return done < total; }

QString CullSheet::progressLabel(qint64 done, qint64 total) {
    return tr("Looking at your photos: %1 of %2").arg(done).arg(total);
}

QString CullSheet::note() {
    return tr("This only sets pick and reject flags, and only on photos you haven't flagged yourself. It runs on "
              "this computer; no photo is uploaded.");
}

CullSheet::CullSheet(AppModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(tr("Cull helper"));
    // Must come before the first refresh, which writes to the labels and buttons made here.
    build();
    // refresh rereads everything, so it does not matter which of these signals arrives or in what
    // order.
    for (auto signal : {&AppModel::cullGroupsChanged, &AppModel::bestIDsChanged, &AppModel::blinkIDsChanged,
                        &AppModel::softIDsChanged, &AppModel::analysisDoneChanged, &AppModel::analysisTotalChanged,
                        &AppModel::lastCullUndoChanged})
        connect(&model_, signal, this, &CullSheet::refresh);
    refresh();
}

void CullSheet::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    // 520 wide, as tall as the content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel* title = textLabel(tr("Cull helper"), Theme::titleFont());
    // The title's fixed 476 plus two margins of 22 holds the sheet open at 520; the wrapping
    // labels below set no such width themselves.
    title->setFixedWidth(520 - 2 * 22);
    layout->addWidget(title);

    // A widget of its own lets refresh hide the text and the bar with one call.
    progressRow_ = new QWidget;
    auto* progress = new QVBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    progressText_ = textLabel({}, Theme::calloutFont());
    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progress->addWidget(progressText_);
    progress->addWidget(progress_);
    layout->addWidget(progressRow_);

    auto* findings = new QVBoxLayout;
    findings->setSpacing(12);
    layout->addLayout(findings);
    // Makes one finding's row and returns the parts refresh and the connections below need. The
    // action button comes back unconnected, since what it does differs by row. The references it
    // captures are good only during build.
    auto add = [&](const QString& symbol, const QString& description, CullIssue issue, const QString& action) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new QLabel;
        icon->setFixedWidth(26);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        icon->setPixmap(Icons::symbol(symbol, Theme::secondaryText()).pixmap(22, 22));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        Row made;
        made.title = textLabel({}, Theme::headlineFont());
        column->addWidget(made.title);
        column->addWidget(textLabel(description, Theme::calloutFont(), Theme::secondaryText()));
        column->addSpacing(2);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        made.show = smallButton(tr("Show them"));
        // Captures the issue by value, because the click comes long after build has returned.
        connect(made.show, &QPushButton::clicked, this, [this, issue] { show(issue); });
        buttons->addWidget(made.show);
        made.action = smallButton(action);
        buttons->addWidget(made.action);
        buttons->addStretch();
        column->addLayout(buttons);
        row->addLayout(column, 1);
        findings->addLayout(row);
        return made;
    };
    similar_ = add(QStringLiteral("square.on.square"), description(CullIssue::similar), CullIssue::similar,
                   tr("Pick the best of each"));
    blink_ = add(QStringLiteral("eye.slash"), description(CullIssue::blink), CullIssue::blink, tr("Reject these"));
    soft_ = add(QStringLiteral("camera.aperture"), description(CullIssue::soft), CullIssue::soft, tr("Reject these"));
    similar_.action->setObjectName(QStringLiteral("pickBest"));
    blink_.action->setObjectName(QStringLiteral("rejectBlinks"));
    soft_.action->setObjectName(QStringLiteral("rejectSoft"));
    similar_.show->setObjectName(QStringLiteral("showSimilar"));
    blink_.show->setObjectName(QStringLiteral("showBlinks"));
    soft_.show->setObjectName(QStringLiteral("showSoft"));
    // The ids are read at the click, not when the sheet is built, so photos found in the meantime
    // are included. 1 goes with the pick button and -1 with the two reject buttons.
    connect(similar_.action, &QPushButton::clicked, this, [this] { model_.applyCull(model_.bestIDs(), 1); });
    connect(blink_.action, &QPushButton::clicked, this, [this] { model_.applyCull(model_.blinkIDs(), -1); });
    connect(soft_.action, &QPushButton::clicked, this, [this] { model_.applyCull(model_.softIDs(), -1); });

    layout->addWidget(textLabel(note(), Theme::captionFont(), Theme::secondaryText()));

    auto* bottom = new QHBoxLayout;
    undo_ = new QPushButton(tr("Undo last"));
    undo_->setObjectName(QStringLiteral("undoLast"));
    undo_->setAutoDefault(false);
    connect(undo_, &QPushButton::clicked, this, [this] { model_.undoCull(); });
    bottom->addWidget(undo_);
    bottom->addStretch();
    auto* done = new QPushButton(tr("Done"));
    done->setObjectName(QStringLiteral("done"));
    // With auto-default off on the other buttons, Enter closes the sheet instead of flagging
    // photos.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    layout->addLayout(bottom);
}

void CullSheet::refresh() {
    const qint64 done = model_.analysisDone(), total = model_.analysisTotal();
    progressRow_->setVisible(showsProgress(done, total));
    // At least 1, because a progress bar with the range 0 to 0 shows a busy animation. The upper
    // limit keeps the 64-bit total within an int.
    const int barTotal = int(std::clamp<qint64>(total, 1, INT_MAX));
    progress_->setRange(0, barTotal);
    // QProgressBar ignores a value outside its range, so done is held inside it: 12 of 10 sets 10.
    // The label below keeps the unclamped numbers.
    progress_->setValue(int(std::clamp<qint64>(done, 0, barTotal)));
    progressText_->setText(progressLabel(done, total));

    similar_.title->setText(lookAlikeTitle(model_.cullGroups()));
    blink_.title->setText(blinkTitle(model_.blinkIDs().size()));
    soft_.title->setText(softTitle(model_.softIDs().size()));
    // An action with nothing to flag is hidden, while "Show them" and the title, with its zero
    // count, stay.
    similar_.action->setVisible(!model_.cullGroups().isEmpty());
    blink_.action->setVisible(!model_.blinkIDs().isEmpty());
    soft_.action->setVisible(!model_.softIDs().isEmpty());
    // Enabled just while the model holds something to undo.
    undo_->setEnabled(!model_.lastCullUndo().isEmpty());
}

void CullSheet::show(CullIssue issue) {
    // Clears the earlier filter before the new one is set.
    model_.setFilter(PhotoFilter());
    // Starts from a default filter, so no earlier condition narrows the result; the issue is the
    // one field set.
    PhotoFilter filter;
    filter.issue = issue;
    model_.setFilter(filter);
    // Closes the sheet the same way Done does.
    accept();
}

} // namespace lumivale
