#include "vision/FaceLandmarker.h"

#include "vision/CvImage.h"
#include "vision/FaceDetector.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivale::FaceLandmarker {

namespace {

constexpr int searchSide = 640;

// Predictors lent to one call at a time; the model file is read once and later ones are copies of it.
class PredictorPool {
public:
    std::unique_ptr<dlib::shape_predictor> borrow() {
        std::lock_guard lock(mutex_);
        if (!loaded_) {
            loaded_ = true;
            try {
                auto first = std::make_unique<dlib::shape_predictor>();
                dlib::deserialize(modelPath()) >> *first;
                master_ = std::move(first);
            } catch (const std::exception&) {
                master_.reset();
            }
        }
        if (!master_) return nullptr;
        if (!free_.empty()) {
            auto predictor = std::move(free_.back());
            free_.pop_back();
            return predictor;
        }
        return std::make_unique<dlib::shape_predictor>(*master_);
    }
    void giveBack(std::unique_ptr<dlib::shape_predictor> predictor) {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(predictor));
    }

private:
    std::mutex mutex_;
    bool loaded_ = false;
    std::unique_ptr<dlib::shape_predictor> master_; // never used for predicting, only copied
    std::vector<std::unique_ptr<dlib::shape_predictor>> free_;
};

PredictorPool& pool() {
    static PredictorPool instance;
    return instance;
}

RectF boundsWithForehead(const std::vector<PointF>& p, double width, double height) {
    double left = p[0].x, right = p[0].x, chin = p[0].y;
    for (int i = 0; i <= 16; ++i) {
        left = std::min(left, p[std::size_t(i)].x);
        right = std::max(right, p[std::size_t(i)].x);
        chin = std::max(chin, p[std::size_t(i)].y);
    }
    double brows = p[17].y;
    for (int i = 17; i <= 26; ++i) brows = std::min(brows, p[std::size_t(i)].y);
    const double noseBase = p[33].y;
    const double top = std::max(0.0, brows - std::max(0.0, noseBase - brows));
    left = std::clamp(left, 0.0, width);
    right = std::clamp(right, 0.0, width);
    chin = std::clamp(chin, 0.0, height);
    return {left, top, std::max(0.0, right - left), std::max(0.0, chin - top)};
}

} // namespace

const char* modelPath() { return "/usr/share/dlib/shape_predictor_68_face_landmarks.dat"; }

std::vector<FaceLandmarks> find(const Image& image) {
    if (image.isEmpty()) return {};
    // Faces are searched on a copy whose shorter side is 640 pixels: the detector finds faces of a tenth of
    // that and more, and a 1536-pixel copy would cost it six times as long. Landmarks use full detail.
    const std::vector<DetectedFace> faces = FaceDetector::detect(CvImage::reduced(image, searchSide));
    if (faces.empty()) return {};
    std::unique_ptr<dlib::shape_predictor> predictor = pool().borrow();
    // Handed back however the call ends, so a throwing prediction does not cost the pool its copy.
    struct Return {
        std::unique_ptr<dlib::shape_predictor>& p;
        ~Return() {
            if (p) pool().giveBack(std::move(p));
        }
    } giveBack{predictor};
    const double w = image.width(), h = image.height();
    std::vector<FaceLandmarks> found;
    if (!predictor) {
        for (const DetectedFace& face : faces)
            found.push_back({RectF{face.bounds.x * w, face.bounds.y * h, face.bounds.width * w, face.bounds.height * h}, {}});
        return found;
    }
    cv::Mat rgb = CvImage::rgb8(image);
    const dlib::cv_image<dlib::rgb_pixel> picture(rgb); // the Mat's bytes are R, G, B as rgb_pixel lays them out
    for (const DetectedFace& face : faces) {
        const dlib::rectangle box(long(face.bounds.x * w), long(face.bounds.y * h), long(face.bounds.maxX() * w) - 1,
                                  long(face.bounds.maxY() * h) - 1);
        const dlib::full_object_detection shape = (*predictor)(picture, box);
        FaceLandmarks landmarks;
        for (unsigned long i = 0; i < shape.num_parts(); ++i)
            landmarks.points.push_back({double(shape.part(i).x()), double(shape.part(i).y())});
        if (landmarks.points.size() < 68) {
            landmarks.points.clear();
            landmarks.bounds = {face.bounds.x * w, face.bounds.y * h, face.bounds.width * w, face.bounds.height * h};
        } else {
            landmarks.bounds = boundsWithForehead(landmarks.points, w, h);
        }
        found.push_back(std::move(landmarks));
    }
    return found;
}

} // namespace lumivale::FaceLandmarker
