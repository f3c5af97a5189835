/*
 * Stamps a logo or a line of text onto an image. addWatermark derives the sizes from the image's
 * long side, tries the logo first, and goes on to the text when there is no logo, it cannot be
 * read or it does not have four channels. Either mark is made as premultiplied RGBA, faded by the
 * opacity, given an origin on the image's plane and blended over the image. Text is measured and
 * drawn with the same font at the same 72 dots per inch, so the box that gets placed matches the
 * box that gets painted.
 */
#include "export/Watermark.h"

#include "imageio/BitmapDecoder.h"
#include "imaging/Blend.h"
#include "imaging/ColorFilters.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Resample.h"
#include "imaging/Warp.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumivale::Exporter {

namespace {

// Sizes are pixels: fonts are measured and drawn on images of 72 dots per inch, where a point is a pixel
// and fractional sizes keep the mark in proportion to the image.
constexpr int dotsPerMetre72 = 2835;

// The family is looked up once, on the first call, and kept for the life of the process, so fonts
// registered later are not picked up.
QFont pixelFont(double pixelSize) {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* wanted : {"Inter", "DejaVu Sans"})
            if (families.contains(QLatin1String(wanted))) return QString::fromLatin1(wanted);
        return QString();
    }();
    QFont font(family);
    font.setWeight(family == QLatin1String("Inter") ? QFont::Medium : QFont::Normal);
    // QFont refuses point sizes of zero or less, so such requests are raised to 0.5.
    font.setPointSizeF(std::max(0.5, pixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Metrics taken without a device would follow the screen's resolution and no longer match the
// canvas in textImage. 72 / 0.0254 is 2834.6, hence 2835 dots per metre.
QFontMetricsF pixelMetrics(const QFont& font) {
    static const QImage device = [] {
        QImage d(1, 1, QImage::Format_ARGB32_Premultiplied);
        d.setDotsPerMeterX(dotsPerMetre72);
        d.setDotsPerMeterY(dotsPerMetre72);
        return d;
    }();
    return QFontMetricsF(font, &device);
}

// Premultiplied white from a painted alpha image, placed on the plane.
Image premultipliedFrom(const QImage& alpha, int originX, int originY) {
    Image out(alpha.width(), alpha.height());
    if (out.isEmpty()) return out;
    for (int y = 0; y < alpha.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(alpha.constScanLine(y));
        float* row = out.mutableRow(y);
        for (int x = 0; x < alpha.width(); ++x) {
            // Premultiplied white has its colour equal to its alpha, so alpha alone is read: 128
            // becomes 0.502 in all four channels.
            const float a = qAlpha(line[x]) / 255.0f;
            row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = a;
        }
    }
    out.setOrigin(originX, originY);
    return out;
}

// Steps four floats per pixel, so the image must have four channels; addWatermark checks that
// before calling.
Image premultiply(Image image) {
    float* p = image.mutableData();
    for (std::size_t i = 0; i < image.pixelCount(); ++i)
        for (int c = 0; c < 3; ++c) p[i * 4 + c] *= p[i * 4 + 3];
    return image;
}

} // namespace

std::optional<WatermarkMetrics> watermarkMetrics(int width, int height, const ExportSettings& settings) {
    if (width <= 8 || height <= 8) return std::nullopt;
    WatermarkMetrics m;
    m.longSide = std::max(width, height);
    const double size = settings.watermarkSize;
    m.sizePercent = !(size > 0.5) ? 0.5 : std::min(10.0, size); // NaN counts as the smallest
    m.margin = 0.025 * m.longSide;
    const double opacity = settings.watermarkOpacity;
    m.opacity = std::isnan(opacity) ? 0.05 : std::min(1.0, std::max(0.05, opacity));
    // For 4000 x 3000 at 3 percent the margin is 100 and the font 120. With a long side of 100 the
    // font would be 3 and is raised to 6.
    m.fontSize = std::max(6.0, m.sizePercent * m.longSide / 100);
    return m;
}

// Works from the extent's own origin, so the mark follows an image that does not start at 0, 0. On
// 4000 x 3000 with margin 100, a 500 x 100 mark at the bottom right lands at 3400, 2800.
QPointF markPosition(const Extent& image, double w, double h, WatermarkPlace place, double margin) {
    const double left = image.x, right = image.x + image.width, bottom = image.y + image.height;
    switch (place) {
    case WatermarkPlace::bottomRight: return {right - w - margin, bottom - margin - h};
    case WatermarkPlace::bottomLeft: return {left + margin, bottom - margin - h};
    case WatermarkPlace::center: return {left + image.width / 2.0 - w / 2, image.y + image.height / 2.0 - h / 2};
    }
    return {};
}

double logoScale(double logoWidth, double logoHeight, double imageHeight, const WatermarkMetrics& metrics) {
    const double target = metrics.sizePercent * metrics.longSide / 100;
    // Both logo sides must be above 0. With a target of 120 on an image 3000 high, a 1000 x 500
    // logo gets min(720 / 1000, 1500 / 500) = 0.72.
    return std::min(6 * target / logoWidth, 0.5 * imageHeight / logoHeight);
}

double textWidth(const QString& text, double fontSize) {
    return pixelMetrics(pixelFont(fontSize)).horizontalAdvance(text);
}

Image textImage(const QString& text, double fontSize, double scale) {
    if (text.isEmpty()) return {};
    const QFont font = pixelFont(fontSize);
    const QFontMetricsF metrics = pixelMetrics(font);
    const double width = metrics.horizontalAdvance(text) * scale;
    const double height = (metrics.ascent() + metrics.descent()) * scale;
    const int w = int(std::ceil(width)), h = int(std::ceil(height));
    if (w <= 0 || h <= 0 || !Image::isAllowed({0, 0, w, h}, 4)) return {};
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return {};
    canvas.setDotsPerMeterX(dotsPerMetre72);
    canvas.setDotsPerMeterY(dotsPerMetre72);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Scaling the painter rather than the font size keeps the drawn width at exactly textWidth
    // times the scale.
    painter.scale(scale, scale);
    // drawText places the baseline, so moving it down by the ascent puts the top of the line box
    // on row 0.
    painter.drawText(QPointF(0, metrics.ascent()), text);
    painter.end();
    return premultipliedFrom(canvas, 0, 0);
}

// Meant for premultiplied pixels, where colour has to fade together with alpha; fading alpha alone
// would leave the mark too bright.
Image withOpacity(const Image& image, double opacity) {
    const auto o = float(opacity);
    ColorMatrix m;
    m.r = {o, 0, 0, 0};
    m.g = {0, o, 0, 0};
    m.b = {0, 0, o, 0};
    m.a = {0, 0, 0, o};
    return imaging::colorMatrix(image, m);
}

Image addWatermark(const Image& image, const ExportSettings& settings) {
    const QString text = settings.watermark.trimmed();
    const auto metrics = watermarkMetrics(image.width(), image.height(), settings);
    if (image.isEmpty() || !metrics) return image;

    if (!settings.watermarkImage.isEmpty()) {
        // Decoded with its orientation applied; alpha comes back straight.
        const auto logo = BitmapDecoder::decode(settings.watermarkImage);
        if (logo && logo->width() > 1 && logo->height() > 1 && logo->channels() == 4) {
            const double scale = logoScale(logo->width(), logo->height(), image.height(), *metrics);
            // Resampling straight alpha would mix the hidden colour of transparent pixels into the
            // logo's edges, so it is premultiplied first.
            Image placed = premultiply(*logo);
            placed.setOrigin(0, 0);
            placed = imaging::lanczosScale(placed, scale);
            if (!placed.isEmpty()) {
                const QPointF at = markPosition(image.extent(), logo->width() * scale, logo->height() * scale,
                                                settings.watermarkPlace, metrics->margin);
                placed.setOrigin(int(std::lround(at.x())), int(std::lround(at.y())));
                return imaging::blend(BlendMode::sourceOver, withOpacity(placed, metrics->opacity), image);
            }
        }
    }

    if (text.isEmpty()) return image;
    const double fontSize = metrics->fontSize;
    const double naturalWidth = textWidth(text, fontSize);
    if (!(naturalWidth > 0)) return image;
    // Text wider than 90 percent of the image is shrunk to that width: 5000 on an image 4000 wide
    // gives 3600 / 5000 = 0.72.
    const double scale = naturalWidth > 0.9 * image.width() ? 0.9 * image.width() / naturalWidth : 1.0;
    const Image mark = textImage(text, fontSize, scale);
    if (mark.isEmpty()) return image;
    const QFontMetricsF fm = pixelMetrics(pixelFont(fontSize));
    const double w = naturalWidth * scale, h = (fm.ascent() + fm.descent()) * scale;
    const QPointF at = markPosition(image.extent(), w, h, settings.watermarkPlace, metrics->margin);

    // The halo spreads beyond the text's box: blur on a canvas padded by three standard deviations.
    const double sigma = 0.12 * fontSize;
    // At font size 120 sigma is 14.4, so the padding is 44 + 1 = 45 pixels on each side.
    const int pad = int(std::ceil(3 * sigma)) + 1;
    Image canvas(mark.width() + 2 * pad, mark.height() + 2 * pad);
    if (canvas.isEmpty()) return image;
    for (int y = 0; y < mark.height(); ++y)
        std::copy_n(mark.row(y), mark.floatsPerRow(), canvas.mutablePixel(pad, y + pad));
    // Only the colour rows are zeroed, which turns the white text into a black silhouette for the
    // halo.
    ColorMatrix black;
    black.r = black.g = black.b = {0, 0, 0, 0};
    const Image halo = withOpacity(imaging::gaussianBlur(imaging::colorMatrix(canvas, black), sigma),
                                   0.6 * metrics->opacity);
    Image stamp = imaging::blend(BlendMode::sourceOver, withOpacity(canvas, metrics->opacity), halo);
    // The padding is taken off again so that the text, not the edge of its halo, sits at the
    // computed position.
    stamp.setOrigin(int(std::lround(at.x())) - pad, int(std::lround(at.y())) - pad);
    return imaging::blend(BlendMode::sourceOver, stamp, image);
}

} // namespace lumivale::Exporter
