#include "render/GeometryStage.h"

#include "imaging/Homography.h"
#include "imaging/PointF.h"
#include "imaging/Warp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lumivale::Renderer {

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The geometry with values from a file made safe to turn into sizes and angles: NaN counts as the
// neutral value, magnitudes are held to what the sliders can reach (beyond which the maths already
// saturates), and straighten to a quarter turn either way.
Geometry sanitized(const Geometry& in) {
    Geometry g = in;
    g.horizontal = std::clamp(std::isnan(in.horizontal) ? 0.0 : in.horizontal, -100.0, 100.0);
    g.vertical = std::clamp(std::isnan(in.vertical) ? 0.0 : in.vertical, -100.0, 100.0);
    g.stretch = std::clamp(std::isnan(in.stretch) ? 0.0 : in.stretch, -100.0, 100.0);
    g.scale = std::isnan(in.scale) ? 100.0 : std::clamp(in.scale, 0.0, 1000.0);
    g.offsetX = std::clamp(std::isnan(in.offsetX) ? 0.0 : in.offsetX, -100.0, 100.0);
    g.offsetY = std::clamp(std::isnan(in.offsetY) ? 0.0 : in.offsetY, -100.0, 100.0);
    g.straighten = std::clamp(std::isnan(in.straighten) ? 0.0 : in.straighten, -90.0, 90.0);
    g.crop.x = finiteOr(in.crop.x, 0);
    g.crop.y = finiteOr(in.crop.y, 0);
    g.crop.width = std::isnan(in.crop.width) ? 1.0 : in.crop.width;
    g.crop.height = std::isnan(in.crop.height) ? 1.0 : in.crop.height;
    return g;
}

bool slidersMove(const Geometry& g) { return g.stretch != 0 || g.scale != 100 || g.offsetX != 0 || g.offsetY != 0; }

// Upright slider strength: 0 .. 0.22 of the frame.
double keystone(double value) { return std::isnan(value) ? 0.0 : std::min(std::fabs(value), 100.0) / 100.0 * 0.22; }

// The keystone warp: the corners are pulled in as the sliders say, then the centred rectangle of the
// frame's aspect that the warp fills is kept. Samples just outside the warped quadrilateral read its edge,
// so no transparent rim appears on the kept rectangle.
Image upright(const Image& image, const Geometry& g) {
    const double W = image.width(), H = image.height();
    const double vertical = g.vertical, horizontal = g.horizontal;
    const double kv = keystone(vertical), kh = keystone(horizontal);
    // Top-left, top-right, bottom-left, bottom-right, rows going down.
    const std::array<PointF, 4> to = {
        PointF{vertical > 0 ? kv * W : 0, horizontal < 0 ? kh * H : 0},
        PointF{vertical > 0 ? W - kv * W : W, horizontal > 0 ? kh * H : 0},
        PointF{vertical < 0 ? kv * W : 0, horizontal < 0 ? H - kh * H : H},
        PointF{vertical < 0 ? W - kv * W : W, horizontal > 0 ? H - kh * H : H},
    };
    const std::array<PointF, 4> from = {PointF{0, 0}, PointF{W, 0}, PointF{0, H}, PointF{W, H}};
    const double sh = uprightScale(g);
    const Extent inner = imaging::snapToPixels(RectF{(1 - sh) * W / 2, (1 - sh) * H / 2, sh * W, sh * H});
    if (inner.width < 1 || inner.height < 1) return image;
    const auto homography = Homography::fromQuads(from, to);
    if (!homography) return image;
    Image warped = imaging::perspectiveWarp(image, *homography, inner, imaging::EdgeMode::clamp);
    if (warped.isEmpty()) return image;
    return imaging::moveToOrigin(std::move(warped));
}

bool isFiniteRect(const RectF& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// The image through `transform`, computed only over `output`; the image counts as extended without end
// by its edge pixels. Without a transform this is a plain crop.
Image resampleTo(const Image& image, const AffineTransform& transform, const Extent& output) {
    Image out;
    if (transform.isIdentity()) {
        const Extent& e = image.extent();
        const bool inside = output.x >= e.x && output.y >= e.y && output.x + output.width <= e.x + e.width &&
                            output.y + output.height <= e.y + e.height;
        out = inside ? imaging::crop(image, output) : imaging::extendEdges(image, output);
    } else {
        out = imaging::affineWarp(image, transform, output, imaging::EdgeMode::clamp);
    }
    if (out.isEmpty()) return image;
    return imaging::moveToOrigin(std::move(out));
}

// The whole pixels kept of `rect`, a part of `frame`; empty when neither has any.
Extent outputExtent(const RectF& rect, const RectF& frame) {
    const Extent output = imaging::snapToPixels(rect);
    if (output.width >= 1 && output.height >= 1) return output;
    if (isFiniteRect(rect) && isFiniteRect(frame) && frame.width > 0 && frame.height > 0) {
        // A crop smaller than a pixel still gives a pixel: the nearest whole-pixel box about its centre.
        const double w = std::max(1.0, std::floor(rect.width));
        const double h = std::max(1.0, std::floor(rect.height));
        return Extent{int(std::floor(rect.midX() - w / 2)), int(std::ceil(rect.midY() - h / 2)), int(w), int(h)};
    }
    const Extent whole = imaging::snapToPixels(frame);
    return whole.width >= 1 && whole.height >= 1 ? whole : Extent{};
}

} // namespace

StretchFactors stretchFactors(const Geometry& geometry) {
    const double stretch = std::isnan(geometry.stretch) ? 0.0 : geometry.stretch;
    const double s = stretch <= -100 ? -0.5 : std::min(100.0, stretch) / 100.0 * 0.5;
    return {s < 0 ? 1 - s : 1.0, s > 0 ? 1 + s : 1.0};
}

double straightenScale(double aspect, double degrees) {
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    if (!std::isfinite(degrees)) degrees = 0;
    const double theta = degrees * std::numbers::pi / 180.0;
    return 1.0 / (std::sin(std::fabs(theta)) * std::max(aspect, 1 / aspect) + std::cos(theta));
}

double uprightScale(const Geometry& geometry) {
    return 1 - 2 * (keystone(geometry.vertical) + keystone(geometry.horizontal));
}

double stretchScale(const Geometry& geometry) {
    const StretchFactors factors = stretchFactors(geometry);
    const double b = std::max(factors.horizontal, factors.vertical);
    const double scale = geometry.scale;
    if (scale > 150) return 1.5;
    const double m = scale > 50 ? scale / 100.0 : 0.5;
    return std::max(1.0 / b, m);
}

StretchTransform stretchTransform(const Geometry& input, double W, double H) {
    const Geometry g = sanitized(input);
    if (!slidersMove(g) || !(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H))
        return {AffineTransform{}, RectF{0, 0, std::isfinite(W) ? W : 0, std::isfinite(H) ? H : 0}};
    const StretchFactors factors = stretchFactors(g);
    const double zoom = stretchScale(g);
    const double sx = factors.horizontal * zoom, sy = factors.vertical * zoom;
    const double ox = g.offsetX / 100.0 * 0.25;
    const double oy = g.offsetY / 100.0 * 0.25; // rows go down, so a positive offset moves the picture down
    const AffineTransform t = AffineTransform::translation(-W / 2, -H / 2)
                                  .then(AffineTransform::scale(sx, sy))
                                  .then(AffineTransform::translation(W / 2 + ox * W, H / 2 + oy * H));
    const RectF mapped = t.mapRect(RectF{0, 0, W, H});
    const double x0 = std::max(0.0, mapped.x), y0 = std::max(0.0, mapped.y);
    const double x1 = std::min(W, mapped.maxX()), y1 = std::min(H, mapped.maxY());
    return {t, RectF{x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)}};
}

Image applyGeometry(const Image& input, const Geometry& geometry, GeometryMode mode) {
    if (input.isEmpty()) return input;
    const Geometry g = sanitized(geometry);
    Image image = imaging::moveToOrigin(input);

    if (const int q = int(g.quarterTurns & 3); q != 0) {
        Image turned = imaging::rotateQuarterTurns(image, q);
        if (!turned.isEmpty()) image = std::move(turned);
    }
    if (g.flipH || g.flipV) {
        Image flipped = imaging::flip(image, g.flipH, g.flipV);
        if (!flipped.isEmpty()) image = std::move(flipped);
    }
    if (g.vertical != 0 || g.horizontal != 0) image = upright(image, g);

    // Stretch and straighten are gathered into one transform and resampled once, over the output only.
    const double W = image.width(), H = image.height();
    AffineTransform transform;
    RectF frame{0, 0, W, H};
    if (slidersMove(g)) {
        const StretchTransform st = stretchTransform(g, W, H);
        if (!st.transform.isIdentity() && st.visible.width >= 1 && st.visible.height >= 1) {
            transform = st.transform;
            frame = st.visible;
        }
    }
    RectF straightened = frame;
    if (g.straighten != 0) {
        const double cx = frame.midX(), cy = frame.midY();
        // Rows go down, so a positive angle turns clockwise on screen.
        const double theta = g.straighten * std::numbers::pi / 180.0;
        transform = transform.then(AffineTransform::translation(-cx, -cy))
                        .then(AffineTransform::rotation(theta))
                        .then(AffineTransform::translation(cx, cy));
        const double z = straightenScale(frame.width / frame.height, g.straighten);
        straightened = RectF{cx - frame.width * z / 2, cy - frame.height * z / 2, frame.width * z, frame.height * z};
    }

    RectF rect = straightened;
    if (mode == GeometryMode::final) {
        const CropRect c = g.crop.clamped();
        rect = RectF{straightened.x + c.x * straightened.width, straightened.y + c.y * straightened.height,
                     c.width * straightened.width, c.height * straightened.height};
    }

    const Extent output = outputExtent(rect, frame);
    if (output.width < 1 || output.height < 1) return image;
    return resampleTo(image, transform, output);
}

std::optional<Extent> croppedPart(const Geometry& geometry, int width, int height, GeometryMode mode) {
    const Geometry g = sanitized(geometry);
    if ((g.quarterTurns & 3) != 0 || g.flipH || g.flipV || g.vertical != 0 || g.horizontal != 0 || slidersMove(g) ||
        g.straighten != 0 || width < 1 || height < 1)
        return std::nullopt;
    const RectF frame{0, 0, double(width), double(height)};
    RectF rect = frame;
    if (mode == GeometryMode::final) {
        const CropRect c = g.crop.clamped();
        rect = RectF{c.x * width, c.y * height, c.width * width, c.height * height};
    }
    const Extent output = outputExtent(rect, frame);
    const bool inside = output.width >= 1 && output.height >= 1 && output.x >= 0 && output.y >= 0 &&
                        output.x + output.width <= width && output.y + output.height <= height;
    if (!inside) return std::nullopt;
    return output;
}

QSizeF outputSize(const Geometry& geometry, double width, double height) {
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return {0, 0};
    const Geometry g = sanitized(geometry);
    if (g.quarterTurns & 1) std::swap(width, height);
    const double keep = uprightScale(g);
    const RectF visible = stretchTransform(g, width * keep, height * keep).visible;
    const double w = visible.width, h = visible.height;
    if (!(w > 0) || !(h > 0)) return {0, 0};
    const double z = straightenScale(w / h, g.straighten);
    return {w * z, h * z};
}

} // namespace lumivale::Renderer
