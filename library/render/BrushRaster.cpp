#include "render/BrushRaster.h"

#include "imaging/Parallel.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace lumivale::Renderer {

namespace {

constexpr std::size_t cacheCapacity = 12;
constexpr double aspectTolerance = 0.0001;
// Normalised positions beyond this are absurd; keeping them finite keeps the rasteriser in range.
constexpr double positionLimit = 64.0;
// A pen wider than this already covers the whole raster from any point on it.
constexpr double widthLimit = 8.0 * brushRasterSize;

struct CacheEntry {
    std::vector<BrushStroke> strokes;
    double aspect = 0;
    Image image;
    // The bitmap as drawn, and as it was before its last stroke: a stroke being painted grows every
    // frame, and only it needs drawing again (compositing is in stroke order, so the pixels are the same).
    QImage drawn;
    QImage beforeLast;
};

// The brush-raster cache: entries by key and the keys from least to most recently stored.
struct RasterCache {
    std::mutex lock;
    std::map<QString, CacheEntry> entries;
    std::vector<QString> order;
};

RasterCache& rasterCache() {
    static RasterCache* cache = new RasterCache; // lives for the process
    return *cache;
}

struct Pen {
    bool draw = false;
    int grey = 0;
    double opacity = 1;
};

Pen penFor(const BrushStroke& stroke, bool support) {
    if (!support) {
        // A flow that is not a number reads as full flow, the default.
        const double opacity = std::isnan(stroke.flow) ? 1.0 : stroke.flowFraction();
        return {true, stroke.erase ? 0 : 255, opacity};
    }
    if (!stroke.erase) return {true, 255, 1.0};
    if (stroke.flow < 100) return {};
    return {true, 0, 1.0};
}

void drawStroke(QPainter& painter, const BrushStroke& stroke, const Pen& pen, int width, int height) {
    std::vector<QPointF> points;
    const std::size_t pairs = stroke.points.size() / 2;
    points.reserve(pairs);
    for (std::size_t i = 0; i < pairs; ++i) {
        const double x = stroke.points[2 * i], y = stroke.points[2 * i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        points.emplace_back(std::clamp(x, -positionLimit, positionLimit) * width,
                            std::clamp(y, -positionLimit, positionLimit) * height);
    }
    if (points.empty()) return;
    double lineWidth = 2.0 * stroke.size * brushRasterSize;
    lineWidth = std::isfinite(lineWidth) ? std::clamp(lineWidth, 1.0, widthLimit) : (lineWidth > 0 ? widthLimit : 1.0);

    QColor colour(pen.grey, pen.grey, pen.grey);
    colour.setAlphaF(float(std::clamp(pen.opacity, 0.0, 1.0)));
    if (points.size() == 1) {
        // A single point is a round dot as wide as the brush.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(points.front(), lineWidth / 2, lineWidth / 2);
        return;
    }
    // One path per stroke, so overlapping segments of a stroke are covered once, not darkened twice.
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void drawStrokes(QImage& raster, const BrushStroke* first, const BrushStroke* last, bool support) {
    QPainter painter(&raster);
    if (!painter.isActive()) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const BrushStroke* stroke = first; stroke != last; ++stroke) {
        if (stroke->points.size() < 2) continue;
        const Pen pen = penFor(*stroke, support);
        if (pen.draw) drawStroke(painter, *stroke, pen, raster.width(), raster.height());
    }
}

bool samePrefix(const std::vector<BrushStroke>& a, const std::vector<BrushStroke>& b, std::size_t count) {
    return a.size() >= count && b.size() >= count && std::equal(a.begin(), a.begin() + long(count), b.begin());
}

// Draws the strokes into a new entry, starting from what `previous` (the key's earlier entry, if any)
// already holds when the strokes only grew at the end.
std::optional<CacheEntry> draw(const std::vector<BrushStroke>& strokes, bool support, double aspect,
                               const CacheEntry* previous) {
    const int width = aspect >= 1 ? brushRasterSize : int(std::lround(brushRasterSize * aspect));
    const int height = aspect >= 1 ? int(std::lround(brushRasterSize / aspect)) : brushRasterSize;
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::size_t n = strokes.size();
    const bool sameSize = previous && previous->drawn.width() == width && previous->drawn.height() == height;

    QImage beforeLast;
    if (sameSize && previous->strokes.size() == n && !previous->beforeLast.isNull() &&
        samePrefix(strokes, previous->strokes, n - 1)) {
        beforeLast = previous->beforeLast;  // the last stroke changed
    } else if (sameSize && previous->strokes.size() + 1 == n && samePrefix(strokes, previous->strokes, n - 1)) {
        beforeLast = previous->drawn;       // a stroke was added
    } else {
        beforeLast = QImage(width, height, QImage::Format_Grayscale8);
        if (beforeLast.isNull()) return std::nullopt;
        beforeLast.fill(0);
        drawStrokes(beforeLast, strokes.data(), strokes.data() + n - 1, support);
    }
    QImage raster = beforeLast.copy();
    if (raster.isNull()) return std::nullopt;
    drawStrokes(raster, strokes.data() + n - 1, strokes.data() + n, support);

    // Grey levels as they are: 0 stays 0 and 255 becomes 1.
    Image image = Image::uninitialized(Extent{0, 0, width, height}, 1);
    if (image.isEmpty()) return std::nullopt;
    imaging::parallelRows(height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar* s = raster.constScanLine(y);
            float* d = image.mutableRow(y);
            for (int x = 0; x < width; ++x) d[x] = float(s[x]) * (1.0f / 255.0f);
        }
    });
    return CacheEntry{strokes, aspect, image, raster, beforeLast};
}

} // namespace

std::optional<Image> rasterizeBrush(const Mask& mask, bool support, double aspect) {
    if (mask.strokes.empty() || !(aspect > 0)) return std::nullopt;
    RasterCache& cache = rasterCache();
    const std::lock_guard<std::mutex> hold(cache.lock);

    const QString key = support ? mask.id + QStringLiteral("#support") : mask.id;
    const auto found = cache.entries.find(key);
    if (found != cache.entries.end() && found->second.strokes == mask.strokes &&
        std::fabs(found->second.aspect - aspect) <= aspectTolerance)
        return found->second.image;

    std::optional<CacheEntry> entry =
        draw(mask.strokes, support, aspect, found != cache.entries.end() ? &found->second : nullptr);
    if (!entry) return std::nullopt;
    const Image image = entry->image;

    cache.entries[key] = std::move(*entry);
    std::erase(cache.order, key);
    if (cache.order.size() >= cacheCapacity) {
        cache.entries.erase(cache.order.front());
        cache.order.erase(cache.order.begin());
    }
    cache.order.push_back(key);
    return image;
}

} // namespace lumivale::Renderer
