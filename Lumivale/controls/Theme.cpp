#include "controls/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace lumivale::Theme {

namespace {

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Fusion, with centred tabs and check boxes that show on the dark ground: Fusion draws their frame darker than the
// window, which is invisible here. Menus' toggles use the same box.
class DarkFusionStyle : public QProxyStyle {
public:
    DarkFusionStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Tabs sit centred over their pages, as in a preferences window.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_TabBar_Alignment) return Qt::AlignCenter;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelButtonCommand && (option->state & State_On)) {
            // A checked button (the picked segment of a picker) is drawn raised and lit, as the rail lights
            // its tools: Fusion's pressed-in look is next to invisible on the dark ground.
            QStyleOption raised(*option);
            raised.state &= ~(State_On | State_Sunken);
            QProxyStyle::drawPrimitive(element, &raised, painter, widget);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(selectedFill());
            painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
            painter->restore();
            return;
        }
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & (State_On | State_NoChange);
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor frame = on ? option->palette.color(QPalette::Highlight) : option->palette.color(QPalette::Text);
        if (!on) frame.setAlphaF(0.45f);
        if (!enabled) frame.setAlphaF(frame.alphaF() * 0.5f);
        painter->setPen(QPen(frame, 1.2));
        painter->setBrush(on ? frame : option->palette.color(QPalette::Base));
        painter->drawRoundedRect(box, 3, 3);
        if (option->state & State_On) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
            painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (option->state & State_NoChange) {
            painter->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                              QPointF(box.right() - box.width() * 0.25, box.center().y()));
        }
        painter->restore();
    }
};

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
QColor orange() { return QColor(255, 159, 10); }
QColor yellow() { return QColor(255, 214, 10); }
QColor purple() { return QColor(191, 90, 242); }
QColor gray() { return QColor(152, 152, 157); }
QColor selectedFill() { return QColor::fromRgbF(1, 1, 1, 0.14f); }

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QFont titleFont() { return sized(20, QFont::DemiBold); }
QFont headlineFont() { return sized(13, QFont::DemiBold); }
QFont bodyFont() { return sized(13); }
QFont calloutFont() { return sized(12); }
QFont captionFont() { return sized(11); }
QFont badgeFont(int pixels) { return sized(pixels, QFont::Bold); }

QFont monospacedCalloutFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

QStyle* makeStyle() { return new DarkFusionStyle; }

void apply(QApplication& app) {
    app.setStyle(makeStyle());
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
