/*
 * Shows the selected photo's facts, its keywords, the keywords to suggest and those found in the
 * photo. build makes the fixed controls once; refresh then reads the model and the session, turns
 * the photo into label and value rows, and compares them with shownRows_ to decide whether to
 * leave the rows alone, change their values or build them anew. Keyword edits travel the other
 * way, from the field or a chip to the model's saveKeywords. A new selection refreshes at once,
 * while other changes are scheduled through later_.
 */
#include "panel/InfoTab.h"

#include "controls/FlowChips.h"
#include "controls/PlainToolTip.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "model/FileManager.h"
#include "panel/AdjustPanelRules.h"
#include "panel/KeywordField.h"
#include "support/MediumDate.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// A fact's value: selectable plain text on at most two lines, broken anywhere when a word (a long file
// name) is wider than the line, the rest cut short with an ellipsis.
class FactValue : public QLabel {
public:
    FactValue(const QString& text, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The Ignored width keeps a long file name from widening the panel: the label takes the
        // width it is given and relayout fits the text to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setObjectName(QStringLiteral("factValue"));
        setFullText(text);
    }
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(plainToolTip(text));
        // The label's own text may be cut short and hold a line break, so the whole value is kept
        // in this property as well.
        setProperty("fullText", text);
        relayout(width() > 0 ? width() : 200);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        relayout(width());
    }

private:
    // Breaks the text itself instead of using QLabel's word wrap, which would not break inside a
    // long word. The result depends only on width, text and font, so the resize caused by the new
    // minimum height gives the same lines again and the process settles.
    void relayout(int width) {
        QTextLayout layout(full_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(20, width));
            if (lines.size() == 1) {
                // The second line gets everything that is left, not just what fits, so elidedText
                // can tell whether an ellipsis is needed. If the remainder fits, it comes back
                // unchanged.
                lines.append(fontMetrics().elidedText(full_.mid(line.textStart()), Qt::ElideRight, std::max(20, width)));
                break;
            }
            lines.append(full_.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const QString shown = lines.join(u'\n');
        if (text() != shown) setText(shown);
        // Room for one line is kept even when the text is empty; two lines double it.
        setMinimumHeight(fontMetrics().lineSpacing() * int(std::max<qsizetype>(1, lines.size())));
    }

    QString full_;
};

QLabel* caption(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::captionFont());
    label->setWordWrap(true);
    Theme::setTextColour(label, colour);
    return label;
}

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::headlineFont());
    return label;
}

} // namespace

// Reads nothing but its arguments, so locale and home folder can be chosen by the caller. File, On
// disk and Folder are there for every photo; the other rows appear only when their value is known,
// which is why the number of rows varies.
QList<InfoTab::Row> InfoTab::infoRows(const Photo& photo, const std::optional<QString>& cameraSummary,
                                      const QLocale& locale, const QString& home) {
    QList<Row> rows{{QStringLiteral("File"), photo.fileName}};
    if (photo.captureDate && photo.captureDate->isValid())
        rows.append({QStringLiteral("Taken"), mediumDate(photo.captureDate->date(), locale) + QStringLiteral(", ") +
                                                  locale.toString(photo.captureDate->time(), QLocale::ShortFormat)});
    if (photo.camera) rows.append({QStringLiteral("Camera"), *photo.camera});
    if (photo.lens) rows.append({QStringLiteral("Lens"), *photo.lens});
    if (cameraSummary)
        rows.append({QStringLiteral("Exposure"), QString(*cameraSummary).replace(QStringLiteral("    "), QStringLiteral(" \u00B7 "))});
    // A width below 1 counts as unknown and gives no row. The product is taken in double, so it
    // cannot overflow an integer: 6000 by 4000 gives 24000000, divided by 1e6 and shown as 24.0
    // MP.
    if (photo.pixelWidth >= 1)
        rows.append({QStringLiteral("Size"),
                     QString::number(photo.pixelWidth) + QStringLiteral(" \u00D7 ") + QString::number(photo.pixelHeight) +
                         QStringLiteral("  (") +
                         QString::number(double(photo.pixelWidth) * double(photo.pixelHeight) / 1e6, 'f', 1) +
                         QStringLiteral(" MP)")});
    rows.append({QStringLiteral("On disk"), locale.formattedDataSize(photo.fileSize, 1, QLocale::DataSizeSIFormat)});
    QString folder = photo.folder;
    // Comparing with the slash added keeps a sibling folder out: with home /home/me,
    // /home/me/Pictures becomes ~/Pictures, but /home/meg stays as it is. A home of / is left out,
    // as it would shorten nothing.
    if (!home.isEmpty() && home != u"/" && (folder == home || folder.startsWith(home + u'/')))
        folder = u'~' + folder.mid(home.size());
    rows.append({QStringLiteral("Folder"), folder});
    return rows;
}

// Keeps the order of keywordCounts and drops exact matches with the photo's own keywords, so a
// keyword in another case is still offered. Skipped ones do not count towards maxSuggestions.
QStringList InfoTab::suggestions(const QStringList& keywordCounts, const Photo& photo) {
    const QStringList own = photo.keywordList();
    QStringList list;
    for (const QString& keyword : keywordCounts) {
        if (own.contains(keyword)) continue;
        list.append(keyword);
        if (list.size() == maxSuggestions) break;
    }
    return list;
}

QString InfoTab::footnote() {
    return QStringLiteral("Separate keywords with commas. Find them again with the search box above the grid.");
}

// Everything sits in body_, so refresh can hide it as one and the destructor can delete it before
// the members go. files may be null; Show in Files then does nothing.
InfoTab::InfoTab(AppModel& model, EditSession& session, FileManager* files, QWidget* parent)
    : QWidget(parent), model_(model), session_(session), files_(files) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget(this);
    outer->addWidget(body_);
    build();
    auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::selectedIDChanged, this, [this] {
        // The keywords typed for the photo left behind go to it before the new photo shows.
        refresh();
    });
    connect(&model_, &AppModel::photosChanged, this, schedule);
    connect(&session_, &EditSession::sourceChanged, this, schedule);
    refresh();
}

InfoTab::~InfoTab() {
    delete body_; // the keyword field commits what is typed while the model is still reachable
}

void InfoTab::build() {
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(headline(QStringLiteral("Info"), body_));
    facts_ = new QVBoxLayout;
    facts_->setSpacing(6);
    column->addLayout(facts_);
    reveal_ = new QPushButton(QStringLiteral("Show in Files"), body_);
    reveal_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(reveal_, &QPushButton::clicked, this, [this] {
        const auto photo = model_.selectedPhoto();
        if (photo && files_) files_->revealFile(photo->url());
    });
    column->addWidget(reveal_, 0, Qt::AlignLeft);
    auto* divider = new QFrame(body_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Theme::setTextColour(divider, Theme::tertiaryText());
    column->addWidget(divider);
    column->addWidget(headline(QStringLiteral("Keywords"), body_));
    keywords_ = new KeywordField(body_);
    keywords_->onFocus = [this](bool on) { model_.setTypingInPanel(on); };
    // The field passes the id along with the text, so what was typed is saved to the photo it was
    // typed for, even when the selection has already moved on.
    keywords_->onCommit = [this](const QString& id, const QString& text) { model_.saveKeywords({id}, text); };
    column->addWidget(keywords_);
    usedTitle_ = caption(QStringLiteral("Used in this folder"), Theme::secondaryText(), body_);
    column->addWidget(usedTitle_);
    chips_ = new FlowChips(body_);
    // saveKeywords gets the whole list, not just the addition: with sea and sand present, the chip
    // boat saves "sea, sand, boat".
    chips_->action = [this](const QString& keyword) {
        const auto photo = model_.selectedPhoto();
        if (!photo) return;
        QStringList list = photo->keywordList();
        list.append(keyword);
        model_.saveKeywords({photo->id}, list.join(QStringLiteral(", ")));
    };
    column->addWidget(chips_);
    foundTitle_ = caption(QStringLiteral("Found in the photo"), Theme::secondaryText(), body_);
    column->addWidget(foundTitle_);
    found_ = new QLabel(body_);
    found_->setFont(Theme::calloutFont());
    found_->setTextFormat(Qt::PlainText);
    found_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    found_->setWordWrap(true);
    Theme::setTextColour(found_, Theme::secondaryText());
    column->addWidget(found_);
    column->addWidget(caption(footnote(), Theme::tertiaryText(), body_));
    column->addStretch(1);
}

// The labels come in the order they were created, which is the order of shownRows_; refresh pairs
// them by index. FactValue sets this object name in its constructor, and refresh relies on that
// when it casts.
QList<QLabel*> InfoTab::valueLabels() const {
    QList<QLabel*> list;
    for (QLabel* label : body_->findChildren<QLabel*>(QStringLiteral("factValue"))) list.append(label);
    return list;
}

void InfoTab::refresh() {
    const auto photo = model_.selectedPhoto();
    body_->setVisible(photo.has_value());
    if (!photo) {
        // The empty id leaves the field with no photo. shownRows_ stays as it was, so coming back
        // to a photo with the same facts rebuilds nothing.
        keywords_->setPhoto(QString(), QString());
        return;
    }
    std::optional<QString> summary;
    // Without a source there is no Exposure row; sourceChanged schedules another refresh, which
    // can then add it.
    if (session_.source()) summary = AdjustPanelRules::cameraSummary(SourceFacts::of(*session_.source()));
    const QList<Row> rows = infoRows(*photo, summary, QLocale::system(), QDir::homePath());
    // The count alone is not enough: one photo may have a camera but no lens and the next a lens
    // but no camera. Equal counts would then put values under the wrong labels.
    auto sameLabels = [&] {
        if (rows.size() != shownRows_.size()) return false;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].label != shownRows_[i].label) return false;
        return true;
    };
    if (rows != shownRows_ && sameLabels()) {
        // The same facts of another photo: new values in the rows there are.
        const QList<QLabel*> values = valueLabels();
        for (qsizetype i = 0; i < rows.size() && i < values.size(); ++i)
            static_cast<FactValue*>(values[i])->setFullText(rows[i].value);
        shownRows_ = rows;
    } else if (rows != shownRows_) {
        // takeAt only hands over the layout item, so the widget and the item are both deleted
        // here, and the label and value go with their line. Deleting at once also keeps
        // valueLabels from finding old rows beside the new ones.
        while (QLayoutItem* item = facts_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const Row& row : rows) {
            auto* line = new QWidget(body_);
            auto* box = new QHBoxLayout(line);
            box->setContentsMargins(0, 0, 0, 0);
            box->setSpacing(0);
            auto* label = new QLabel(row.label, line);
            label->setTextFormat(Qt::PlainText);
            label->setFont(Theme::calloutFont());
            label->setFixedWidth(66);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            Theme::setTextColour(label, Theme::secondaryText());
            auto* value = new FactValue(row.value, line);
            value->setFont(Theme::calloutFont());
            value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            box->addWidget(label, 0, Qt::AlignTop);
            box->addWidget(value, 1);
            facts_->addWidget(line);
        }
        shownRows_ = rows;
    }
    keywords_->setPhoto(photo->id, photo->keywords);
    const QStringList suggested = suggestions(model_.keywordCounts(), *photo);
    chips_->setItems(suggested);
    usedTitle_->setVisible(!suggested.isEmpty());
    chips_->setVisible(!suggested.isEmpty());
    found_->setText(photo->autoKeywords);
    found_->setVisible(!photo->autoKeywords.isEmpty());
    foundTitle_->setVisible(!photo->autoKeywords.isEmpty());
}

} // namespace lumivale
