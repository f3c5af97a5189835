/*
 * Paints one face part, for the faces that have landmarks, on a shared 8-bit canvas, then softens
 * it into a one-channel float mask. make() finds the faces and hands them to draw(), which fills
 * landmark regions as polygons through drawRegion(). Later shapes overwrite earlier ones, so a
 * part's white goes down before the black that cuts holes in it.
 */
#include "analysis/FaceFeatureMask.h"

#include "vision/FaceLandmarker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace lumivale::FaceFeatureMask {

namespace {

constexpr int shift = 4; // sub-pixel bits of the drawn coordinates
constexpr double one = 1 << shift;

bool isFacePart(AIMaskKind kind) {
    return kind == AIMaskKind::skin || kind == AIMaskKind::eyes || kind == AIMaskKind::lips || kind == AIMaskKind::teeth;
}

// Fills the region in grey and, when widen > 0, strokes its outline 2 * widen wide with round joins.
void drawRegion(cv::Mat& canvas, const std::vector<PointF>& region, double grey, double widen) {
    if (region.size() < 3) return;
    std::vector<cv::Point> polygon;
    // Fixed-point coordinates in sixteenths of a pixel: 10.25 becomes 164, which the shift passed
    // to OpenCV undoes.
    for (const PointF& p : region) polygon.emplace_back(int(std::lround(p.x * one)), int(std::lround(p.y * one)));
    const cv::Scalar colour(grey);
    cv::fillPoly(canvas, std::vector<std::vector<cv::Point>>{polygon}, colour, cv::LINE_AA, shift);
    // The stroke is centred on the outline, so only half of it lies outside the region. Its width
    // is in whole pixels and takes no shift. With grey 0 it enlarges the hole instead.
    if (widen > 0)
        cv::polylines(canvas, std::vector<std::vector<cv::Point>>{polygon}, true, colour,
                      std::max(1, int(std::lround(2 * widen))), cv::LINE_AA, shift);
}

} // namespace

// For a face with top 100 and height 200 the lower edge is 300, so the box starts at 300 - 60 -
// 176 = 64 and ends at 240.
RectF skinEllipse(const RectF& face) {
    // Drawn bottom-up the box starts 0.3 of the height above the face's lower edge and is 0.88 high; in
    // our top-down pixels its top lies 0.18 of the height above the face's top.
    return {face.x + 0.04 * face.width, face.maxY() - 0.3 * face.height - 0.88 * face.height, 0.92 * face.width,
            0.88 * face.height};
}

// Tied to the longer side so the softness keeps its proportion at any size: 2000 pixels give 8 for
// skin and 3 for the other parts.
double blurSigma(AIMaskKind kind, int width, int height) {
    return std::max(width, height) * (kind == AIMaskKind::skin ? 0.004 : 0.0015);
}

std::optional<Image> draw(AIMaskKind kind, const std::vector<FaceLandmarks>& faces, int width, int height) {
    if (!isFacePart(kind) || width <= 0 || height <= 0 || !Image::isAllowed({0, 0, width, height}, 1))
        return std::nullopt;
    cv::Mat canvas(height, width, CV_8UC1, cv::Scalar(0));
    bool anyFace = false;
    for (const FaceLandmarks& face : faces) {
        if (!face.hasLandmarks()) continue;
        anyFace = true;
        // One hundredth of the face's width, so margins grow with the face: at 200 pixels the
        // eyes' 1.2 * u is 2.4, a stroke 5 pixels wide.
        const double u = face.bounds.width / 100;
        auto region = [&](FaceRegion r) { return face.region(r); };
        switch (kind) {
        case AIMaskKind::eyes:
            drawRegion(canvas, region(FaceRegion::leftEye), 255, 1.2 * u);
            drawRegion(canvas, region(FaceRegion::rightEye), 255, 1.2 * u);
            break;
        case AIMaskKind::lips:
            drawRegion(canvas, region(FaceRegion::outerLips), 255, 0.5 * u);
            drawRegion(canvas, region(FaceRegion::innerLips), 0, 0);
            break;
        case AIMaskKind::teeth: drawRegion(canvas, region(FaceRegion::innerLips), 255, 0); break;
        case AIMaskKind::skin: {
            const RectF e = skinEllipse(face.bounds);
            cv::ellipse(canvas,
                        cv::RotatedRect(cv::Point2f(float(e.midX()), float(e.midY())),
                                        cv::Size2f(float(e.width), float(e.height)), 0),
                        cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            // The contour adds the jaw below the ellipse; it must be filled before the eyes, brows
            // and lips are cut out, or it would cover them again.
            drawRegion(canvas, region(FaceRegion::contour), 255, 0);
            drawRegion(canvas, region(FaceRegion::leftEye), 0, 2.5 * u);
            drawRegion(canvas, region(FaceRegion::rightEye), 0, 2.5 * u);
            drawRegion(canvas, region(FaceRegion::leftEyebrow), 0, 1.5 * u);
            drawRegion(canvas, region(FaceRegion::rightEyebrow), 0, 1.5 * u);
            drawRegion(canvas, region(FaceRegion::outerLips), 0, 1.2 * u);
            break;
        }
        default: break;
        }
    }
    if (!anyFace) return std::nullopt;
    cv::Mat blurred;
    // Converted to float before the blur, so the soft edges aren't limited to 256 levels.
    canvas.convertTo(blurred, CV_32F, 1.0 / 255);
    const double sigma = blurSigma(kind, width, height);
    cv::GaussianBlur(blurred, blurred, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
    Image mask(width, height, 1);
    for (int y = 0; y < height; ++y) std::copy_n(blurred.ptr<float>(y), width, mask.mutableRow(y));
    return mask;
}

std::optional<Image> make(AIMaskKind kind, const Image& bitmap) {
    if (!isFacePart(kind) || bitmap.isEmpty()) return std::nullopt;
    return draw(kind, FaceLandmarker::find(bitmap), bitmap.width(), bitmap.height());
}

} // namespace lumivale::FaceFeatureMask
