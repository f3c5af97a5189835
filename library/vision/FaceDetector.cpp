/*
 * Turns an image into 8-bit pixels, runs dlib's frontal face detector over them and maps the boxes
 * it finds back to fractions of the original picture. Small pictures are enlarged first, and the
 * same factor is divided out of the boxes afterwards.
 */
#include "vision/FaceDetector.h"

#include "imageio/ColorProfile.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lumivale::FaceDetector {

namespace {

constexpr int doubleBelow = 640;

dlib::frontal_face_detector& threadDetector() {
    // Building the detector deserialises its model, which costs many times a copy: that is done once, and
    // each thread copies it, as a detector is not safe to share.
    static const dlib::frontal_face_detector model = dlib::get_frontal_face_detector();
    // The shared model is only copied from, never run, so threads need no lock here.
    thread_local dlib::frontal_face_detector detector = model;
    return detector;
}

} // namespace

std::vector<DetectedFace> detect(const Image& image) {
    if (image.isEmpty()) return {};
    const int w = image.width(), h = image.height();
    const int bytesPerPixel = image.channels() == 1 ? 1 : 3;
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * bytesPerPixel);
    ColorProfile::toSrgb8(image, 0, h, bytes.data());

    dlib::array2d<dlib::rgb_pixel> picture(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = bytes.data() + (std::size_t(y) * w + x) * bytesPerPixel;
            // A one-channel picture has one byte per pixel, repeated to give the detector its RGB.
            picture[y][x] = bytesPerPixel == 1 ? dlib::rgb_pixel(p[0], p[0], p[0]) : dlib::rgb_pixel(p[0], p[1], p[2]);
        }

    double factor = 1;
    if (std::min(w, h) < doubleBelow) {
        dlib::pyramid_up(picture);
        factor = 2;
    }
    std::vector<dlib::rect_detection> found;
    threadDetector()(picture, found);

    std::vector<DetectedFace> faces;
    for (const dlib::rect_detection& d : found) {
        const double x0 = std::clamp(d.rect.left() / factor, 0.0, double(w));
        const double y0 = std::clamp(d.rect.top() / factor, 0.0, double(h));
        // dlib's right and bottom edges are inclusive, hence the 1. At factor 2, left 100 and
        // right 259 become 50 and 130; in a picture 500 wide that is x 0.1 and width 0.16.
        const double x1 = std::clamp((d.rect.right() + 1) / factor, 0.0, double(w));
        const double y1 = std::clamp((d.rect.bottom() + 1) / factor, 0.0, double(h));
        // A box lying wholly outside the picture is clamped to nothing and dropped.
        if (x1 <= x0 || y1 <= y0) continue;
        faces.push_back({RectF{x0 / w, y0 / h, (x1 - x0) / w, (y1 - y0) / h}, d.detection_confidence});
    }
    // Faces with equal scores keep the detector's order.
    std::stable_sort(faces.begin(), faces.end(), [](const DetectedFace& a, const DetectedFace& b) { return a.score > b.score; });
    return faces;
}

} // namespace lumivale::FaceDetector
