#include "controls/Icons.h"

#include "controls/Theme.h"

#include <QFile>
#include <QHash>
#include <cmath>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The icons live in this static library's resources, which a program registers only when asked.
static void registerResources() { Q_INIT_RESOURCE(resources); }

namespace lumivale::Icons {

namespace {

void ensureResources() {
    static const bool registered = (registerResources(), true);
    (void)registered;
}

// Draws the SVG at whatever size and ratio is asked and recolours its strokes and fills with the tint; the
// drawings are black shapes on transparent ground, so the tint keeps their alpha.
class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QString path, QColor tint) : path_(std::move(path)), tint_(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(path_);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap canvas(rect.size() * ratio);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            renderer.render(&p, QRectF(QPointF(0, 0), rect.size()));
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor colour = tint_;
            if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.38f);
            p.fillRect(QRectF(QPointF(0, 0), rect.size()), colour);
        }
        painter->drawPixmap(rect, canvas);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(path_, tint_); }

private:
    QString path_;
    QColor tint_;
};

QString pathOf(const QString& name) {
    ensureResources();
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

} // namespace

QIcon symbol(const QString& name) { return symbol(name, Theme::text()); }

QIcon symbol(const QString& name, const QColor& tint) {
    const QString path = pathOf(name);
    if (!QFile::exists(path)) return {};
    return QIcon(new TintedSvgEngine(path, tint));
}

void draw(QPainter& target, const QString& name, const QColor& tint, const QRectF& at) {
    const int side = int(std::lround(at.width()));
    const qreal ratio = target.device() ? target.device()->devicePixelRatioF() : 1.0;
    // Written and read on the UI thread only; a handful of symbols, sizes and tints.
    static QHash<QString, QPixmap> drawn;
    const QString key = name + u'|' + tint.name(QColor::HexArgb) + u'|' + QString::number(side) + u'|' +
                        QString::number(ratio);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        QPixmap canvas(QSize(side, side) * ratio);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        symbol(name, tint).paint(&painter, QRect(0, 0, side, side));
        painter.end();
        it = drawn.insert(key, canvas);
    }
    target.drawPixmap(at.topLeft(), *it);
}

QIcon appIcon() { return QIcon(pathOf(QStringLiteral("lumivale"))); }

} // namespace lumivale::Icons
