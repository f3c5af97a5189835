#include "controls/AlertStyle.h"

#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

namespace lumivale::AlertStyle {

namespace {
constexpr int minimumWidth = 380;
constexpr qsizetype longestRun = 32; // characters without a space that still fit an alert's line
const QChar zeroWidthSpace(0x200B);

void makePlain(QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) label->setTextFormat(Qt::PlainText);
    }
}
} // namespace

QString breakable(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace() && text[i] != zeroWidthSpace) continue; // already broken: left as is
        const qsizetype length = i - runStart;
        if (length > longestRun) {
            for (qsizetype j = runStart; j < i; ++j) {
                out += text[j];
                // Never between the halves of a surrogate pair.
                if (j + 1 < i && !text[j].isHighSurrogate()) out += zeroWidthSpace;
            }
        } else {
            out += QStringView(text).mid(runStart, length);
        }
        if (i < text.size()) out += text[i];
        runStart = i + 1;
    }
    return out;
}

void dress(QMessageBox& box) {
    box.setIconPixmap(Icons::appIcon().pixmap(QSize(48, 48), box.devicePixelRatioF()));
    makePlain(box);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) label->setText(breakable(label->text()));
        if (label->objectName() == QLatin1String("qt_msgbox_label")) label->setFont(Theme::headlineFont());
    }
    // QMessageBox sizes itself to its text and ignores a minimum width; a spacer in its grid does not.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
}

void setDetail(QMessageBox& box, const QString& text) {
    box.setInformativeText(breakable(text));
    makePlain(box);
}

} // namespace lumivale::AlertStyle
