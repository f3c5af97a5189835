#include "controls/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace lumivale::Theme {

namespace {

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

QColor background() { return QColor::fromRgbF(0.11f, 0.11f, 0.11f); }
QColor panel() { return QColor::fromRgbF(0.15f, 0.15f, 0.15f); }
QColor text() { return QColor(235, 235, 235); }
QColor accent() { return QColor(10, 132, 255); }

QColor secondaryText() {
    QColor c = text();
    c.setAlphaF(0.62f);
    return c;
}

QColor tertiaryText() {
    QColor c = text();
    c.setAlphaF(0.38f);
    return c;
}

QColor destructive() { return QColor(255, 69, 58); }
QColor success() { return QColor(48, 209, 88); }

QFont titleFont() { return sized(20, QFont::DemiBold); }
QFont headlineFont() { return sized(13, QFont::DemiBold); }
QFont bodyFont() { return sized(13); }
QFont calloutFont() { return sized(12); }
QFont captionFont() { return sized(11); }

QFont monospacedCalloutFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

void apply(QApplication& app) {
    app.setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    const QColor base = panel().darker(130);
    p.setColor(QPalette::Window, background());
    p.setColor(QPalette::WindowText, text());
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, panel());
    p.setColor(QPalette::ToolTipBase, panel());
    p.setColor(QPalette::ToolTipText, text());
    p.setColor(QPalette::PlaceholderText, tertiaryText());
    p.setColor(QPalette::Text, text());
    p.setColor(QPalette::Button, panel());
    p.setColor(QPalette::ButtonText, text());
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, accent());
    p.setColor(QPalette::Light, panel().lighter(150));
    p.setColor(QPalette::Midlight, panel().lighter(125));
    p.setColor(QPalette::Mid, panel().darker(120));
    p.setColor(QPalette::Dark, panel().darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, tertiaryText());
    p.setColor(QPalette::Disabled, QPalette::Highlight, panel().lighter(140));
    app.setPalette(p);
    app.setFont(sized(13));
}

} // namespace lumivale::Theme
