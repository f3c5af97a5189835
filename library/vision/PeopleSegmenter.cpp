#include "vision/PeopleSegmenter.h"

#include "vision/CvImage.h"
#include "vision/FaceDetector.h"
#include "vision/GrabCutMask.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <memory>

namespace lumivale::PeopleSegmenter {

namespace {

// Detectors keep scratch state; one set per thread.
struct Detectors {
    cv::HOGDescriptor hog;
    cv::CascadeClassifier upperBody, fullBody;
    Detectors() {
        hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        upperBody.load(upperBodyPath());
        fullBody.load(fullBodyPath());
    }
};

Detectors& threadDetectors() {
    thread_local Detectors detectors;
    return detectors;
}

cv::Rect clipped(const cv::Rect& r, const cv::Size& size) { return r & cv::Rect(cv::Point(0, 0), size); }

bool samePerson(const cv::Rect& a, const cv::Rect& b) {
    const double overlap = (a & b).area();
    return overlap > 0.3 * std::min(a.area(), b.area());
}

// Boxes in pixels of the working copy, merged and ordered left to right.
std::vector<cv::Rect> boxes(const Image& image, const cv::Mat& picture) {
    Detectors& d = threadDetectors();
    std::vector<cv::Rect> found;
    if (picture.cols >= d.hog.winSize.width && picture.rows >= d.hog.winSize.height) {
        std::vector<cv::Rect> hog;
        d.hog.detectMultiScale(picture, hog, 0, cv::Size(8, 8), cv::Size(8, 8), 1.05, 2);
        found.insert(found.end(), hog.begin(), hog.end());
    }
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
    cv::equalizeHist(grey, grey);
    for (cv::CascadeClassifier* cascade : {&d.upperBody, &d.fullBody}) {
        if (cascade->empty()) continue;
        std::vector<cv::Rect> bodies;
        cascade->detectMultiScale(grey, bodies, 1.1, 4, 0, cv::Size(24, 24));
        found.insert(found.end(), bodies.begin(), bodies.end());
    }
    for (const DetectedFace& face : FaceDetector::detect(image)) {
        // A face stands for a head; the torso reaches about three faces below it and one face to each side.
        const double w = face.bounds.width * picture.cols, h = face.bounds.height * picture.rows;
        const double x = face.bounds.x * picture.cols, y = face.bounds.y * picture.rows;
        found.emplace_back(int(x - 0.9 * w), int(y - 0.4 * h), int(2.8 * w), int(4.9 * h));
    }
    for (cv::Rect& r : found) r = clipped(r, picture.size());
    std::erase_if(found, [](const cv::Rect& r) { return r.area() <= 0; });

    // Overlapping boxes are one person: merge until nothing overlaps.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < found.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < found.size() && !merged; ++j)
                if (samePerson(found[i], found[j])) {
                    found[i] |= found[j];
                    found.erase(found.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
    }
    std::sort(found.begin(), found.end(),
              [](const cv::Rect& a, const cv::Rect& b) { return 2 * a.x + a.width < 2 * b.x + b.width; });
    return found;
}

// grabCut with everything outside the boxes sure background, the boxes likely background, and each box's
// middle (where a body stands) likely person.
Image cutInside(const cv::Mat& picture, const std::vector<cv::Rect>& people) {
    cv::Mat seeds(picture.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (const cv::Rect& r : people) seeds(r).setTo(cv::GC_PR_BGD);
    for (const cv::Rect& r : people) {
        const cv::Rect middle(r.x + r.width / 4, r.y + r.height / 10, std::max(1, r.width / 2), std::max(1, r.height * 8 / 10));
        seeds(clipped(middle, picture.size())).setTo(cv::GC_PR_FGD);
    }
    return CvImage::maskImage(GrabCutMask::segment(picture, seeds));
}

} // namespace

const char* upperBodyPath() { return "/usr/share/opencv4/haarcascades/haarcascade_upperbody.xml"; }
const char* fullBodyPath() { return "/usr/share/opencv4/haarcascades/haarcascade_fullbody.xml"; }

std::vector<RectF> detect(const Image& image) {
    cv::Mat picture = CvImage::rgb8(image, workingSide);
    if (picture.empty()) return {};
    std::vector<RectF> people;
    for (const cv::Rect& r : boxes(image, picture))
        people.push_back({double(r.x) / picture.cols, double(r.y) / picture.rows, double(r.width) / picture.cols,
                          double(r.height) / picture.rows});
    return people;
}

std::optional<Image> all(const Image& image) {
    cv::Mat picture = CvImage::rgb8(image, workingSide);
    if (picture.empty()) return std::nullopt;
    const std::vector<cv::Rect> people = boxes(image, picture);
    if (people.empty()) return std::nullopt;
    return cutInside(picture, people);
}

std::optional<Image> person(const Image& image, int number) {
    cv::Mat picture = CvImage::rgb8(image, workingSide);
    if (picture.empty() || number < 1) return std::nullopt;
    const std::vector<cv::Rect> people = boxes(image, picture);
    if (std::size_t(number) > people.size()) return std::nullopt;
    return cutInside(picture, {people[std::size_t(number) - 1]});
}

} // namespace lumivale::PeopleSegmenter
