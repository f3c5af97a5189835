#pragma once

#include "catalog/Photo.h"
#include "recipe/EditRecipe.h"
#include "render/GeometryMode.h"
#include "render/PhotoSource.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace lumivale {

// The edit screen's rules as plain functions of values: what the canvas shows, how zoom and pan move, the
// window's subtitle, the neighbours opened ahead, the tool rail's marks. The edit controller and the views
// call them with the session's values; nothing here reads or writes a session.
namespace EditRules {

// What the shown image depends on, copied from the edit session.
struct ViewState {
    bool showBefore = false;
    bool peeking = false;
    bool cropping = false;
    bool healing = false;
    bool sideBySide = false;
    std::optional<double> zoom;
    bool pickingPoint = false;
    bool pickingWhite = false;
    bool showMaskOverlay = true;
    std::optional<QString> selectedMaskID;
    std::optional<QString> placingShapeID;
    std::optional<QString> drawingShapeID;
    bool clipDragHigh = false; // a Light slider dragged with Alt: the highlights side
    bool clipDragLow = false;  // ... or the shadows side
    bool showClipping = false;
};

// ---- The recipe and image shown -------------------------------------------------------------------------

// Before: the default recipe with the current geometry; peeking: the recipe with the peek change applied.
EditRecipe viewRecipe(const EditRecipe& current, bool showBefore, bool peeking,
                      const std::function<void(EditRecipe&)>& peekChange);

// The mask (or the placed sub-mask) whose on-photo tool shows: only a top-level selected mask counts, and
// only the hand-made kinds have a tool.
std::optional<QString> shapeMaskID(const EditRecipe& recipe, const std::optional<QString>& selectedMaskID,
                                   const std::optional<QString>& placingShapeID);

// Before and after next to each other: only fitted, with no tool, eyedropper or before view.
bool showsSideBySide(const ViewState& state, const EditRecipe& recipe);

struct ShownImagePlan {
    bool sideBySide = false;
    GeometryMode mode = GeometryMode::final;
    std::optional<QString> overlayMaskID; // the mask tinted by the renderer
    bool maskOverlayRequested = false;
    bool clipHighlights = false;
    bool clipShadows = false;
    bool operator==(const ShownImagePlan&) const = default;
};
// How the canvas renders in this state (the recipe is the shown one).
ShownImagePlan planShownImage(const ViewState& state, const EditRecipe& recipe);

// The one tool laid over the photo, first match wins.
enum class ToolLayer { crop, heal, brush, colorMask, gradientDraw, maskHandles, pickWhite, pickPoint, pan };
ToolLayer toolLayer(const ViewState& state, const EditRecipe& recipe);

// ---- Decode scales ------------------------------------------------------------------------------------------

// The long sides a fitted preview decodes to.
inline constexpr std::array<int, 7> decodeLadder = {1024, 1536, 2048, 3072, 4096, 6144, 8192};
// The larger side of the crop, 0.05..1 (1 for a value that is no number).
double cropShare(const CropRect& crop);
// The rung covering `needed` pixels, the top rung when none does.
int decodeRung(double needed);
// The decode scale that gives a long side of `longSide` pixels, at most 1.
double scaleForLongSide(double longSide, const PixelSize& oriented);
// The decode scale of a fitted canvas: the rung that covers the canvas at the display scale for the
// shown crop (the whole photo while cropping or uncropped), at most 1.
double fittedDecodeScale(const QSizeF& canvas, double displayScale, double cropShare, const PixelSize& oriented);
// The decode scale a resting zoom asks for: 0.25, 0.5 or 1, never below the fitted one.
double snappedDecodeScale(double zoom, double previewScale);
// The decode scale one rung below `scale` (the largest rung shorter than its long side), for frames while
// a drag runs; `scale` itself when no rung is shorter.
double lowerRungScale(double scale, const PixelSize& oriented);
// A region of a render scaled by `ratio` (outward to whole pixels) and cut to a render of `whole` pixels.
QRect scaledRegion(const QRect& region, double ratio, const QSize& whole);

// ---- Zoom and pan ---------------------------------------------------------------------------------------------

// The photo's pixel size as shown: the oriented size while healing or with a mask tool, the frame while
// cropping, a default export's size otherwise; none without a usable oriented size.
std::optional<QSizeF> outputSize(const PixelSize& oriented, const EditRecipe& recipe, bool cropping,
                                 bool uncroppedTool);
// The zoom at which the photo fits the canvas less the padding; 1 when it cannot be told.
double fitScale(const std::optional<QSizeF>& outputSize, const QSizeF& viewSize, double padding, double displayScale);

struct Zoom {
    std::optional<double> zoom;
    QSizeF pan;
    double zoomDecodeScale = 1;
    bool operator==(const Zoom&) const = default;
};
// One zoom step by factor from the current state (the pan still to be clamped); none when the factor is no
// positive number. Landing within 1 % of fit returns to fit.
std::optional<Zoom> zoomBy(double factor, const Zoom& current, double fit, double previewScale);
// The pan held within 40 points beyond the photo's overhang on each axis; zero at fit or without a size.
// A pan that is no number counts as zero.
QSizeF clampPan(const QSizeF& pan, std::optional<double> zoom, const std::optional<QSizeF>& outputSize,
                const QSizeF& viewSize, double displayScale);
// Where the zoomed photo lies on the canvas, in points; none at fit or without a size.
std::optional<QRectF> zoomedFrame(std::optional<double> zoom, const std::optional<QSizeF>& outputSize,
                                  const QSizeF& viewSize, const QSizeF& pan, double displayScale);

// ---- Aspects ---------------------------------------------------------------------------------------------------

// Width over height of the oriented size; 1.5 without one.
double sourceAspect(const std::optional<PixelSize>& oriented);
// As sourceAspect, turned for an odd number of quarter turns.
double cropPhotoAspect(const std::optional<PixelSize>& oriented, const Geometry& geometry);
// Width over height of the straightened frame; the photo aspect when the frame has no height.
double cropFrameAspect(const std::optional<PixelSize>& oriented, const Geometry& geometry);
// The crop's pixel ratio for the geometry's aspect key; none for a free crop or a ratio that is no positive
// number.
std::optional<double> lockedAspect(const Geometry& geometry, double photoAspect, double frameAspect);

// ---- Window and neighbours ----------------------------------------------------------------------------------

// Camera, lens and "W × H" joined by "  ·  "; empty without a photo.
QString subtitle(const std::optional<Photo>& photo);
// The visible photos one after, one before and two after the focused one; none when it is not listed.
QList<Photo> neighbours(const QList<Photo>& visible, const std::optional<QString>& selectedID);
// The id the previous (-1) or next (+1) key focuses; none for an empty list. No wrapping.
std::optional<QString> steppedPhoto(const QList<Photo>& visible, const std::optional<QString>& selectedID, int step);

// ---- Status over the photo ----------------------------------------------------------------------------------

// The pills at the top of the canvas: "Before" on the left; "After", "Finding the mask…" and the zoom on
// the right.
QStringList leadingPills(bool showBefore, bool sideBySideActive);
QStringList trailingPills(bool sideBySideActive, bool findingMasks, std::optional<double> zoom);
// The zoom as a whole percentage, halves away from zero: "100%".
QString zoomText(double zoom);

struct NoticeInput {
    bool hasSource = false;
    bool rawUnsupported = false;
    bool rawDamaged = false; // of those, a known camera's file whose data can't be read
    std::optional<Photo> photo; // the focused photo
    bool folderOffline = false;
    QString offlineReason;  // the model's reason for that one folder
    bool fileExists = true;
    bool opening = false;   // an id is being opened
    bool openFailed = false; // the open gave nothing for the wanted photo
    bool thumbnailShown = true; // the canvas shows the photo's saved thumbnail while nothing is open
};
struct Notice {
    enum class Kind { none, text, spinner };
    Kind kind = Kind::none;
    QString text;
    bool operator==(const Notice&) const = default;
};
// The one notice under the pills, first match wins.
Notice notice(const NoticeInput& input);

// ---- Tool rail -------------------------------------------------------------------------------------------------

// Any develop adjustment differs from its default (looks, point colours, geometry, masks, spots, versions
// aside).
bool recipeIsEdited(const EditRecipe& recipe);

// The "in use" dots of the rail, top to bottom.
struct RailMarks {
    bool edit = false;
    bool crop = false;
    bool heal = false;
    bool masks = false;
    bool history = false;
    bool info = false;
    bool operator==(const RailMarks&) const = default;
};
RailMarks railMarks(const EditRecipe& recipe, const std::optional<Photo>& photo);

// The brush size keys: smaller by 1.15 down to 0.5, larger up to 15.
double smallerBrush(double size);
double largerBrush(double size);

} // namespace EditRules
} // namespace lumivale
