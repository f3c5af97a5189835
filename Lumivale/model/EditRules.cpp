/*
 * Works out what the edit screen shows and how large, from a view state, a recipe and a photo. The
 * functions keep no state, so each answer depends on the arguments alone and the caller stores
 * results such as a new zoom. One mask lookup decides the shape being edited, and the side-by-side
 * test, the image plan and the tool layer all draw on it, which keeps them in agreement. Decode
 * scales come from display pixels rounded up a ladder of sizes, while zoom and pan are measured
 * against the fitted scale. The rest builds the screen's texts, marks and brush steps.
 */
#include "model/EditRules.h"

#include "export/Exporter.h"
#include "recipe/CropShape.h"
#include "render/GeometryStage.h"
#include "support/PhotoPlacement.h"

#include <algorithm>
#include <cmath>

namespace lumivale::EditRules {

namespace {

bool finite(double v) { return std::isfinite(v); }
// Written as a negation, so NaN counts as set while both 0 and -0 count as unset.
bool isSet(double v) { return !(v == 0); }
double orZero(double v) { return finite(v) ? v : 0.0; }

bool hasHandMadeKind(const Mask& mask) {
    return mask.kind == QLatin1String("linear") || mask.kind == QLatin1String("radial") ||
           mask.kind == QLatin1String("brush") || mask.kind == QLatin1String("color");
}

// Looks up the selected top-level mask first, then the placed shape among that mask's flattened
// parts. A placed shape that isn't found there leaves the top mask as the answer. The result is a
// copy, so changing it doesn't touch the recipe.
std::optional<Mask> shapeMask(const EditRecipe& recipe, const std::optional<QString>& selectedMaskID,
                              const std::optional<QString>& placingShapeID) {
    if (!selectedMaskID) return std::nullopt;
    const auto top = std::find_if(recipe.masks.begin(), recipe.masks.end(),
                                  [&](const Mask& m) { return m.id == *selectedMaskID; });
    if (top == recipe.masks.end()) return std::nullopt;
    Mask shown = *top;
    if (placingShapeID) {
        for (const Mask& m : top->flattened())
            if (m.id == *placingShapeID) {
                shown = m;
                break;
            }
    }
    // The kind is tested on the shape finally chosen. A mask of another kind therefore still
    // counts while a brush or gradient inside it is being placed.
    if (!hasHandMadeKind(shown)) return std::nullopt;
    return shown;
}

bool uncroppedTool(const ViewState& state, const EditRecipe& recipe) {
    return !state.cropping && (state.healing || shapeMaskID(recipe, state.selectedMaskID, state.placingShapeID));
}

} // namespace

EditRecipe viewRecipe(const EditRecipe& current, bool showBefore, bool peeking,
                      const std::function<void(EditRecipe&)>& peekChange) {
    // Showing the before picture wins over a peek: the peek's change isn't applied to it.
    if (showBefore) return current.beforeRecipe();
    EditRecipe shown = current;
    if (peeking && peekChange) peekChange(shown);
    return shown;
}

std::optional<QString> shapeMaskID(const EditRecipe& recipe, const std::optional<QString>& selectedMaskID,
                                   const std::optional<QString>& placingShapeID) {
    const auto mask = shapeMask(recipe, selectedMaskID, placingShapeID);
    if (!mask) return std::nullopt;
    return mask->id;
}

// Two pictures show only in the plain fitted view: any tool, eyedropper, zoom or the before
// picture turns them off, although the state's own switch stays on and takes effect again
// afterwards.
bool showsSideBySide(const ViewState& state, const EditRecipe& recipe) {
    return state.sideBySide && !state.cropping && !state.healing &&
           !shapeMaskID(recipe, state.selectedMaskID, state.placingShapeID) && !state.pickingPoint &&
           !state.pickingWhite && !state.zoom && !state.showBefore;
}

ShownImagePlan planShownImage(const ViewState& state, const EditRecipe& recipe) {
    ShownImagePlan plan;
    // The early return leaves the plan's mode, overlay and clipping fields at their defaults, so
    // none of them applies side by side.
    if (showsSideBySide(state, recipe)) {
        plan.sideBySide = true;
        return plan;
    }
    if (state.cropping) plan.mode = GeometryMode::cropFrame;
    else if (uncroppedTool(state, recipe)) plan.mode = GeometryMode::uncropped;
    plan.maskOverlayRequested = state.showMaskOverlay && !state.showBefore && !state.cropping && !state.healing;
    if (plan.maskOverlayRequested) plan.overlayMaskID = state.selectedMaskID;
    // An overlay with no selected mask still lets clipping show; one with a selected mask
    // suppresses it, as do cropping and the before picture.
    const bool noClipping = state.cropping || state.showBefore || (plan.maskOverlayRequested && state.selectedMaskID);
    if (!noClipping) {
        // A drag shows only the end it concerns, even when the clipping switch would show both.
        if (state.clipDragHigh || state.clipDragLow) {
            plan.clipHighlights = state.clipDragHigh;
            plan.clipShadows = state.clipDragLow;
        } else if (state.showClipping) {
            plan.clipHighlights = plan.clipShadows = true;
        }
    }
    return plan;
}

// The order of the tests is the priority: crop, heal, the selected shape, the eyedroppers, then
// panning. An eyedropper that is on while a shape is being edited gets no layer.
ToolLayer toolLayer(const ViewState& state, const EditRecipe& recipe) {
    if (state.cropping) return ToolLayer::crop;
    if (state.healing) return ToolLayer::heal;
    if (const auto mask = shapeMask(recipe, state.selectedMaskID, state.placingShapeID)) {
        if (mask->kind == QLatin1String("brush")) return ToolLayer::brush;
        if (mask->kind == QLatin1String("color")) return ToolLayer::colorMask;
        // Brush and color have returned by now, so only linear and radial shapes get here.
        if (mask->y0 <= -4 || (state.drawingShapeID && *state.drawingShapeID == mask->id))
            return ToolLayer::gradientDraw;
        return ToolLayer::maskHandles;
    }
    if (state.pickingWhite) return ToolLayer::pickWhite;
    if (state.pickingPoint) return ToolLayer::pickPoint;
    return ToolLayer::pan;
}

// The larger of the crop's two sides as a share of the frame, so a crop of 0.5 by 0.3 gives 0.5. A
// side that isn't finite gives 1, and the result stays within 0.05 and 1, so it is safe to divide
// by.
double cropShare(const CropRect& crop) {
    if (!finite(crop.width) || !finite(crop.height)) return 1;
    const double share = std::max(std::clamp(orZero(crop.width), 0.02, 1.0), std::clamp(orZero(crop.height), 0.02, 1.0));
    return std::clamp(share, 0.05, 1.0);
}

// Takes the first rung that reaches the need, which relies on the ladder rising. A need beyond the
// last rung gets the last one.
int decodeRung(double needed) {
    for (int rung : decodeLadder)
        if (rung >= needed) return rung;
    return decodeLadder.back();
}

// Never enlarges: a long side of 2000 gives 0.25 for a photo 8000 pixels long, but 1 for one of
// 1500. A size below 1 or not finite is taken as 1, which avoids dividing by zero.
double scaleForLongSide(double longSide, const PixelSize& oriented) {
    double longest = std::max(oriented.width, oriented.height);
    if (!finite(longest) || longest < 1) longest = 1;
    return std::min(1.0, longSide / longest);
}

double fittedDecodeScale(const QSizeF& canvas, double displayScale, double share, const PixelSize& oriented) {
    const double f = finite(share) ? std::clamp(share, 0.05, 1.0) : 1.0;
    // A crop fills the canvas with part of the photo, so the whole photo must be decoded larger by
    // the same measure. A canvas 1000 points long at 2 pixels per point with a share of 0.5 needs
    // 4000 pixels.
    const double needed = orZero(displayScale) * std::max(orZero(canvas.width()), orZero(canvas.height())) / f;
    return scaleForLongSide(decodeRung(needed), oriented);
}

// Rounds the zoom up to a quarter, half or full decode, but never goes below the preview's scale,
// so zooming in can't lose detail. A zoom of 0.3 gives 0.5, or 0.6 when the preview is already at
// 0.6.
double snappedDecodeScale(double zoom, double previewScale) {
    const double s = zoom <= 0.25 ? 0.25 : zoom <= 0.5 ? 0.5 : 1.0;
    return std::max(s, std::min(finite(previewScale) ? previewScale : 1.0, 1.0));
}

double lowerRungScale(double scale, const PixelSize& oriented) {
    double longest = std::max(oriented.width, oriented.height);
    if (!finite(longest) || longest < 1) longest = 1;
    const double pixels = orZero(scale) * longest;
    int lower = 0;
    // The last match is the largest rung below the current size. The half pixel of slack keeps
    // rounding in scale times length from choosing the rung already in use. With no smaller rung
    // the scale comes back unchanged.
    for (int rung : decodeLadder)
        if (rung < pixels - 0.5) lower = rung;
    return lower ? std::min(scale, lower / longest) : scale;
}

QRect scaledRegion(const QRect& region, double ratio, const QSize& whole) {
    if (!finite(ratio) || ratio <= 0) return QRect();
    // Edges round outward so the scaled region covers every pixel the original touched: x 10 and
    // width 5 at a ratio of 0.5 run from 5 to 8. The far edge is x plus width because QRect's
    // right() is one less.
    const int left = int(std::floor(region.x() * ratio)), top = int(std::floor(region.y() * ratio));
    const int right = int(std::ceil((region.x() + region.width()) * ratio));
    const int bottom = int(std::ceil((region.y() + region.height()) * ratio));
    return QRect(left, top, right - left, bottom - top).intersected(QRect(QPoint(0, 0), whole));
}

std::optional<QSizeF> outputSize(const PixelSize& oriented, const EditRecipe& recipe, bool cropping,
                                 bool uncroppedTool) {
    // The negated comparison also rejects NaN; infinity needs the separate test.
    if (!(oriented.width > 0 && oriented.height > 0) || !finite(oriented.width) || !finite(oriented.height))
        return std::nullopt;
    if (uncroppedTool && !cropping) return QSizeF(oriented.width, oriented.height);
    if (cropping) return Renderer::outputSize(recipe.geometry, oriented.width, oriented.height);
    // Default export settings make this the size an export would have with no settings changed.
    return Exporter::outputSize(int(std::lround(oriented.width)), int(std::lround(oriented.height)), recipe,
                                ExportSettings{});
}

double fitScale(const std::optional<QSizeF>& output, const QSizeF& viewSize, double padding, double displayScale) {
    if (!output || !(output->width() > 0) || !(output->height() > 0) || !(viewSize.width() > 0)) return 1;
    const QRectF fit = PhotoPlacement::fitRect(output->width() / output->height(), viewSize, padding);
    // Display pixels per output pixel: a 4000 pixel wide output fitted to 1000 points at 2 pixels
    // per point gives 0.5. This is the unit zoom uses too.
    return displayScale * fit.width() / output->width();
}

std::optional<Zoom> zoomBy(double factor, const Zoom& current, double fit, double previewScale) {
    if (!(factor > 0) || !finite(factor) || !(fit > 0) || !finite(fit)) return std::nullopt;
    Zoom next = current;
    const double from = current.zoom && *current.zoom > 0 ? *current.zoom : fit;
    // Taken only when leaving fit, so further zoom steps keep the scale the preview had at that
    // moment.
    if (!current.zoom) next.zoomDecodeScale = previewScale;
    const double to = std::min(8.0, factor * from);
    // Anything up to 1% above fit returns to fit and recentres. With a fit of 0.5, a target of
    // 0.504 becomes fit.
    if (fit * 1.01 >= to) {
        next.zoom.reset();
        next.pan = QSizeF(0, 0);
        return next;
    }
    // Pan is an offset from the centred position, so scaling it with the zoom keeps the same photo
    // point in the middle of the view: 100 at zoom 0.5 becomes 200 at zoom 1.
    next.pan = QSizeF(orZero(current.pan.width()) * to / from, orZero(current.pan.height()) * to / from);
    next.zoom = to;
    return next;
}

QSizeF clampPan(const QSizeF& pan, std::optional<double> zoom, const std::optional<QSizeF>& output,
                const QSizeF& viewSize, double displayScale) {
    if (!zoom || !output || !(displayScale > 0)) return QSizeF(0, 0);
    auto limit = [&](double photo, double view) {
        // How far the photo reaches past each edge of the view, in points. At zoom 1, 4000 pixels
        // on a display of 2 span 2000 points, which in a 1000 point view leaves 500 a side and a
        // limit of 540. A photo smaller than the view may still move 40.
        const double overhang = (*zoom * photo / displayScale - view) / 2;
        return overhang > 0 ? overhang + 40 : 40.0;
    };
    const double lx = limit(output->width(), viewSize.width());
    const double ly = limit(output->height(), viewSize.height());
    return QSizeF(std::clamp(orZero(pan.width()), -lx, lx), std::clamp(orZero(pan.height()), -ly, ly));
}

std::optional<QRectF> zoomedFrame(std::optional<double> zoom, const std::optional<QSizeF>& output,
                                  const QSizeF& viewSize, const QSizeF& pan, double displayScale) {
    if (!zoom || !output || !(displayScale > 0)) return std::nullopt;
    const QSizeF size(*zoom * output->width() / displayScale, *zoom * output->height() / displayScale);
    // A pan of zero centres the photo, and the origin turns negative once the photo is larger than
    // the view.
    return QRectF(QPointF((viewSize.width() - size.width()) / 2 + pan.width(),
                          (viewSize.height() - size.height()) / 2 + pan.height()),
                  size);
}

double sourceAspect(const std::optional<PixelSize>& oriented) {
    if (!oriented || !(oriented->height > 0) || !(oriented->width > 0)) return 1.5;
    const double a = oriented->width / oriented->height;
    return finite(a) ? a : 1.5;
}

double cropPhotoAspect(const std::optional<PixelSize>& oriented, const Geometry& geometry) {
    const double a = sourceAspect(oriented);
    // Without a usable size the 1.5 fallback is returned as it is, not inverted for a quarter
    // turn.
    if (!oriented || !(oriented->height > 0) || !(oriented->width > 0)) return a;
    return geometry.swapsAxes() ? 1 / a : a;
}

double cropFrameAspect(const std::optional<PixelSize>& oriented, const Geometry& geometry) {
    if (!oriented) return 1.5;
    const QSizeF frame = Renderer::outputSize(geometry, oriented->width, oriented->height);
    if (frame.height() > 0 && frame.width() > 0) return frame.width() / frame.height();
    return cropPhotoAspect(oriented, geometry);
}

// An empty result means the crop's shape is free; a ratio that is zero, negative or not finite is
// treated the same way.
std::optional<double> lockedAspect(const Geometry& geometry, double photoAspect, double frameAspect) {
    const auto ratio = CropShape::ratio(geometry.aspect, photoAspect, frameAspect);
    if (!ratio || !(*ratio > 0) || !finite(*ratio)) return std::nullopt;
    return ratio;
}

QString subtitle(const std::optional<Photo>& photo) {
    if (!photo) return {};
    QStringList parts;
    if (photo->camera) parts << *photo->camera;
    if (photo->lens) parts << *photo->lens;
    if (photo->pixelWidth >= 1)
        parts << QStringLiteral("%1 \u00D7 %2").arg(photo->pixelWidth).arg(photo->pixelHeight);
    return parts.join(QStringLiteral("  \u00B7  "));
}

QList<Photo> neighbours(const QList<Photo>& visible, const std::optional<QString>& selectedID) {
    if (!selectedID) return {};
    const auto at = std::find_if(visible.begin(), visible.end(), [&](const Photo& p) { return p.id == *selectedID; });
    if (at == visible.end()) return {};
    const qsizetype i = at - visible.begin();
    QList<Photo> result;
    // The next photo comes first, then the previous, then the one after next. Index 2 of 5 gives
    // 3, 1, 4, and index 0 gives 1, 2.
    for (qsizetype j : {i + 1, i - 1, i + 2})
        if (j >= 0 && j < visible.size()) result << visible[j];
    return result;
}

std::optional<QString> steppedPhoto(const QList<Photo>& visible, const std::optional<QString>& selectedID, int step) {
    if (visible.isEmpty()) return std::nullopt;
    // With no selection, or one no longer visible, stepping counts from the first photo, so a step
    // of 1 lands on the second. Steps stop at the ends and don't wrap round.
    qsizetype i = 0;
    if (selectedID)
        for (qsizetype j = 0; j < visible.size(); ++j)
            if (visible[j].id == *selectedID) {
                i = j;
                break;
            }
    const qsizetype to = std::clamp<qsizetype>(i + step, 0, visible.size() - 1);
    return visible[to].id;
}

QStringList leadingPills(bool showBefore, bool sideBySideActive) {
    if (showBefore || sideBySideActive) return {QStringLiteral("Before")};
    return {};
}

QStringList trailingPills(bool sideBySideActive, bool findingMasks, std::optional<double> zoom) {
    QStringList pills;
    if (sideBySideActive) pills << QStringLiteral("After");
    if (findingMasks) pills << QStringLiteral("Finding the mask\u2026");
    if (zoom) pills << zoomText(*zoom);
    return pills;
}

QString zoomText(double zoom) {
    const double percent = std::round(zoom * 100); // std::round takes halves away from zero
    // Converting NaN or infinity to an integer is undefined, so those read as 0%.
    return QString::number(finite(percent) ? qint64(percent) : 0) + QLatin1Char('%');
}

Notice notice(const NoticeInput& in) {
    // A damaged file reads as the library marks it; only an unknown camera is called unsupported.
    if (in.hasSource && in.rawUnsupported && in.rawDamaged)
        return {Notice::Kind::text,
                QStringLiteral("The RAW data couldn't be read. This is the picture saved inside the file.")};
    if (in.hasSource && in.rawUnsupported)
        return {Notice::Kind::text,
                QStringLiteral("Lumivale can't read this camera's RAW files yet. Showing the preview the camera saved.")};
    if (in.photo && !in.hasSource) {
        // Only a saved thumbnail on the canvas is called one; with none, nothing is claimed to be shown.
        const QString name = QStringLiteral("\u201C") + in.photo->fileName + QStringLiteral("\u201D");
        // The order matters when several causes hold: an offline folder is named before a missing
        // file, and a missing file before a failed open.
        if (in.folderOffline)
            return {Notice::Kind::text,
                    QStringLiteral("This photo is ") + in.offlineReason +
                        (in.thumbnailShown ? QStringLiteral(". This is a saved thumbnail; reconnect it to edit.")
                                           : QStringLiteral(". Reconnect it to edit."))};
        if (!in.fileExists)
            return {Notice::Kind::text,
                    name + QStringLiteral(" can't be found where it was (moved, renamed or deleted).") +
                        (in.thumbnailShown ? QStringLiteral(" This is a saved thumbnail.") : QString())};
        if (in.openFailed)
            return {Notice::Kind::text,
                    name + (in.thumbnailShown ? QStringLiteral(" couldn't be opened. This is a saved thumbnail.")
                                              : QStringLiteral(" couldn't be opened, and there's no picture of it "
                                                               "to show."))};
    }
    // Reached only when no text applied. A failed open ends the spinner even while the opening
    // flag is still set.
    if (!in.hasSource && in.opening && !in.openFailed) return {Notice::Kind::spinner, {}};
    return {};
}

// Covers the tone, color, detail and effect settings only. Geometry, spots and masks are left out
// because railMarks gives them marks of their own.
bool recipeIsEdited(const EditRecipe& r) {
    const Tone& t = r.tone;
    return isSet(r.whiteBalance.temperature) || isSet(r.whiteBalance.tint) || isSet(t.exposure) ||
           isSet(t.contrast) || isSet(t.highlights) || isSet(t.shadows) || isSet(t.whites) || isSet(t.blacks) ||
           !(r.curves == Curves()) || isSet(r.color.vibrance) || isSet(r.color.saturation) || r.color.monochrome ||
           !(r.hsl == HSL()) || !(r.grade == ColorGrade()) || !(r.detail == Detail()) || !(r.effects == Effects());
}

RailMarks railMarks(const EditRecipe& recipe, const std::optional<Photo>& photo) {
    RailMarks marks;
    marks.edit = recipeIsEdited(recipe);
    marks.crop = !recipe.geometry.isIdentity();
    marks.heal = !recipe.spots.empty();
    marks.masks = !recipe.masks.empty();
    marks.history = !recipe.snapshots.empty();
    marks.info = photo && !photo->keywords.isEmpty();
    return marks;
}

// Both steps use the factor 1.15, so one undoes the other except where a limit cuts a step short:
// 14 grows to 15, then shrinks to about 13.04.
double smallerBrush(double size) { return std::max(0.5, size / 1.15); }
double largerBrush(double size) { return std::min(15.0, size * 1.15); }

} // namespace lumivale::EditRules
