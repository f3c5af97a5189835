/*
 * Turns a size limit into whole-pixel dimensions and maps the limit's modes to stored text and
 * menu labels. targetSize reduces each mode to one scale factor, so both sides shrink together,
 * and a single check at the end decides whether that factor applies. fromRaw searches all() by way
 * of rawValue, so a new mode has to be added to both before its text can be read back.
 */
#include "export/ExportResize.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

namespace ResizeModes {

const std::vector<ResizeMode>& all() {
    static const std::vector<ResizeMode> modes = {ResizeMode::longEdge, ResizeMode::shortEdge, ResizeMode::fit,
                                                  ResizeMode::megapixels, ResizeMode::percent};
    return modes;
}

QString rawValue(ResizeMode mode) {
    switch (mode) {
    case ResizeMode::longEdge: return QStringLiteral("longEdge");
    case ResizeMode::shortEdge: return QStringLiteral("shortEdge");
    case ResizeMode::fit: return QStringLiteral("fit");
    case ResizeMode::megapixels: return QStringLiteral("megapixels");
    case ResizeMode::percent: return QStringLiteral("percent");
    }
    return {};
}

std::optional<ResizeMode> fromRaw(const QString& raw) {
    for (ResizeMode mode : all())
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

QString label(ResizeMode mode) {
    switch (mode) {
    case ResizeMode::longEdge: return QStringLiteral("Long edge");
    case ResizeMode::shortEdge: return QStringLiteral("Short edge");
    case ResizeMode::fit: return QStringLiteral("Width \u00D7 height");
    case ResizeMode::megapixels: return QStringLiteral("Megapixels");
    case ResizeMode::percent: return QStringLiteral("Percentage");
    }
    return {};
}

} // namespace ResizeModes

QSizeF ExportResize::targetSize(const std::optional<ExportResize>& resize, double width, double height) {
    // NaN and negative sizes floor to 1 like any other tiny size.
    const double W = std::isfinite(width) ? std::max(1.0, std::floor(width)) : 1.0;
    const double H = std::isfinite(height) ? std::max(1.0, std::floor(height)) : 1.0;
    if (!resize) return {W, H};
    double f = 1;
    switch (resize->mode) {
    case ResizeMode::longEdge: f = resize->edge / std::max(W, H); break;
    case ResizeMode::shortEdge: f = resize->edge / std::min(W, H); break;
    case ResizeMode::fit:
        // The smaller ratio makes both sides fit: 6000 x 4000 into 2048 x 2048 uses 2048/6000,
        // giving 2048 x 1365.
        if (resize->width >= 1 && resize->height >= 1) f = std::min(resize->width / W, resize->height / H);
        else if (resize->width >= 1) f = resize->width / W;
        else if (resize->height >= 1) f = resize->height / H;
        else return {W, H};
        break;
    // Area grows with the square of the factor, hence the root: 24 megapixels limited to 12 gives
    // about 0.707, so 6000 x 4000 becomes 4242 x 2828.
    case ResizeMode::megapixels: f = std::sqrt(resize->megapixels * 1'000'000 / (W * H)); break;
    case ResizeMode::percent: f = resize->percent / 100; break;
    }
    // Written as a negated test so that NaN, from a negative megapixel limit for example, also
    // leaves the size alone.
    if (!(std::isfinite(f) && f > 0 && f < 1)) return {W, H};
    // The small addition keeps a product such as 2047.9999999999 from being floored to 2047.
    return {std::max(1.0, std::floor(W * f + 0.000001)), std::max(1.0, std::floor(H * f + 0.000001))};
}

} // namespace lumivale
