/*
 * Draws a row for each recipe part and reports what the user wants ticked, without deciding it. A
 * click on a box, All or None builds a whole new set and passes it to onChange through change();
 * ticked_ changes when the owner answers with setTicked(), which redraws boxes, notes and buttons.
 * setTicked() sends nothing back, so the owner can call it from within onChange.
 */
#include "sheets/PartsChecklist.h"

#include "controls/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumivale {

std::optional<PartsChecklist::Note> PartsChecklist::note(RecipePart part, const RecipeParts& ticked,
                                                         const RecipeParts& available, const QString& clearsNote) {
    if (available.contains(part)) return std::nullopt;
    if (ticked.contains(part)) return Note{clearsNote, true};
    return Note{QStringLiteral("nothing set"), false};
}

PartsChecklist::PartsChecklist(RecipeParts available, RecipeParts all, QString emptyHelp, QString clearsNote,
                               QWidget* parent)
    : QWidget(parent), available_(std::move(available)), allParts_(std::move(all)), emptyHelp_(std::move(emptyHelp)),
      clearsNote_(std::move(clearsNote)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 0, 0, 2);
    all_ = new QPushButton(QStringLiteral("All"), this);
    none_ = new QPushButton(QStringLiteral("None"), this);
    for (QPushButton* b : {all_, none_}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // All asks for allParts_ and not just available_, so it can also tick parts with nothing set,
    // which then show the warning.
    connect(all_, &QPushButton::clicked, this, [this] { change(allParts_); });
    connect(none_, &QPushButton::clicked, this, [this] { change({}); });

    for (const RecipePart& part : RecipePart::allCases()) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* box = new QCheckBox(part.title(), row);
        auto* noteLabel = new QLabel(row);
        noteLabel->setTextFormat(Qt::PlainText);
        noteLabel->setFont(Theme::captionFont());
        // A note too long for the row wraps under itself; the part's name is never cut.
        noteLabel->setWordWrap(true);
        box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        line->addWidget(box);
        line->addWidget(noteLabel, 1);
        // Dimming and tooltip are set once, since available_ doesn't change after construction;
        // the note depends on the ticks and is redone in setTicked().
        const bool set = available_.contains(part);
        if (!set) {
            row->setToolTip(emptyHelp_);
            Theme::setTextColour(box, Theme::tertiaryText());
        }
        connect(box, &QCheckBox::toggled, this, [this, part](bool on) {
            // Works on a copy: ticked_ stays as the owner last set it. An owner that turns a
            // change down must still call setTicked(), or the box keeps the state the click gave
            // it.
            RecipeParts next = ticked_;
            if (on)
                next.insert(part);
            else
                next.erase(part);
            change(next);
        });
        boxes_.insert(part.value, box);
        notes_.insert(part.value, noteLabel);
        column->addWidget(row);
    }
    // Has to follow the loop, because setTicked() looks up the box and label of each part and uses
    // them without a null check.
    setTicked({});
}

PartsChecklist::~PartsChecklist() = default;

void PartsChecklist::change(const RecipeParts& ticked) {
    // Without a handler the click is dropped and ticked_ stays as it was.
    if (onChange) onChange(ticked);
}

void PartsChecklist::setTicked(const RecipeParts& ticked) {
    ticked_ = ticked;
    all_->setEnabled(ticked_ != allParts_);
    none_->setEnabled(!ticked_.empty());
    for (const RecipePart& part : RecipePart::allCases()) {
        QCheckBox* box = boxes_.value(part.value);
        // Without the blocker setChecked() would emit toggled and report a change to the owner
        // halfway through this update. It lasts for one pass of the loop.
        const QSignalBlocker block(box);
        box->setChecked(ticked_.contains(part));
        QLabel* label = notes_.value(part.value);
        const auto shown = note(part, ticked_, available_, clearsNote_);
        label->setVisible(shown.has_value());
        // A part without a note keeps its old text in the hidden label.
        if (!shown) continue;
        label->setText(shown->text);
        Theme::setTextColour(label, shown->warning ? Theme::orange() : Theme::tertiaryText());
    }
}

} // namespace lumivale
