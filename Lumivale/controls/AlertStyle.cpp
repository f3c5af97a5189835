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

void makePlain(QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->pixmap().isNull()) label->setTextFormat(Qt::PlainText);
    }
}
} // namespace

void dress(QMessageBox& box) {
    box.setIconPixmap(Icons::appIcon().pixmap(QSize(48, 48), box.devicePixelRatioF()));
    makePlain(box);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->objectName() == QLatin1String("qt_msgbox_label")) label->setFont(Theme::headlineFont());
    }
    // QMessageBox sizes itself to its text and ignores a minimum width; a spacer in its grid does not.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(minimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
}

void setDetail(QMessageBox& box, const QString& text) {
    box.setInformativeText(text);
    makePlain(box);
}

} // namespace lumivale::AlertStyle
