#include "vision/PeopleSegmenter.h"

#include "vision/CvImage.h"
#include "vision/FaceDetector.h"
#include "vision/GrabCutMask.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumivale::PeopleSegmenter {

namespace {

constexpr int faceSearchSide = 640; // as the landmark search: faces of a tenth of that and more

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

// One person: the box around them and the parts of it that are surely them (a face and the chest below).
struct Found {
    cv::Rect box;
    std::vector<cv::Rect> sure;
};

// People in pixels of the working copy, merged and ordered left to right.
std::vector<Found> findPeople(const Image& image, const cv::Mat& picture) {
    Detectors& d = threadDetectors();
    std::vector<Found> found;
    if (picture.cols >= d.hog.winSize.width && picture.rows >= d.hog.winSize.height) {
        std::vector<cv::Rect> hog;
        d.hog.detectMultiScale(picture, hog, 0, cv::Size(8, 8), cv::Size(8, 8), 1.1, 2);
        for (const cv::Rect& r : hog) found.push_back({r, {}});
    }
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_RGB2GRAY);
    cv::equalizeHist(grey, grey);
    for (cv::CascadeClassifier* cascade : {&d.upperBody, &d.fullBody}) {
        if (cascade->empty()) continue;
        std::vector<cv::Rect> bodies;
        cascade->detectMultiScale(grey, bodies, 1.1, 4, 0, cv::Size(24, 24));
        for (const cv::Rect& r : bodies) found.push_back({r, {}});
    }
    for (const DetectedFace& face : FaceDetector::detect(CvImage::reduced(image, faceSearchSide))) {
        // A face stands for a head; the torso reaches about three faces below it and one face to each side.
        const double w = face.bounds.width * picture.cols, h = face.bounds.height * picture.rows;
        const double x = face.bounds.x * picture.cols, y = face.bounds.y * picture.rows;
        found.push_back({cv::Rect(int(x - 0.9 * w), int(y - 0.4 * h), int(2.8 * w), int(4.9 * h)),
                         {cv::Rect(int(x + 0.2 * w), int(y + 0.2 * h), int(0.6 * w), int(0.6 * h)),
                          cv::Rect(int(x + 0.1 * w), int(y + 1.6 * h), int(0.8 * w), int(1.2 * h))}});
    }
    for (Found& f : found) {
        f.box = clipped(f.box, picture.size());
        for (cv::Rect& r : f.sure) r = clipped(r, picture.size());
    }
    std::erase_if(found, [](const Found& f) { return f.box.area() <= 0; });

    // Overlapping boxes are one person: merge until nothing overlaps.
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < found.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < found.size() && !merged; ++j)
                if (samePerson(found[i].box, found[j].box)) {
                    found[i].box |= found[j].box;
                    found[i].sure.insert(found[i].sure.end(), found[j].sure.begin(), found[j].sure.end());
                    found.erase(found.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
    }
    // Where faces are found they are the people: the body-shape detectors also fire on upright things
    // (a monitor, a door, a coat), and a box with no face in it beside faces is far more often one of those.
    if (std::any_of(found.begin(), found.end(), [](const Found& f) { return !f.sure.empty(); }))
        std::erase_if(found, [](const Found& f) { return f.sure.empty(); });
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return 2 * a.box.x + a.box.width < 2 * b.box.x + b.box.width; });
    return found;
}

cv::Rect scaled(const cv::Rect& r, double f) {
    return {int(std::floor(r.x * f)), int(std::floor(r.y * f)), int(std::ceil(r.width * f)), int(std::ceil(r.height * f))};
}

// grabCut, on a copy of at most cutSide pixels, with everything outside the boxes sure background, the
// boxes likely background, each box's middle (where a body stands) likely person, and faces with their
// chests surely person. Boxes are in pixels of the detection copy, `detectionWidth` wide.
Image cutInside(const Image& image, int detectionWidth, const std::vector<Found>& people) {
    const cv::Mat picture = CvImage::rgb8(image, cutSide);
    const double f = double(picture.cols) / detectionWidth;
    cv::Mat seeds(picture.size(), CV_8UC1, cv::Scalar(cv::GC_BGD));
    for (const Found& p : people) seeds(clipped(scaled(p.box, f), picture.size())).setTo(cv::GC_PR_BGD);
    for (const Found& p : people) {
        const cv::Rect r = clipped(scaled(p.box, f), picture.size());
        const cv::Rect middle(r.x + r.width / 4, r.y + r.height / 10, std::max(1, r.width / 2), std::max(1, r.height * 8 / 10));
        seeds(clipped(middle, picture.size())).setTo(cv::GC_PR_FGD);
        for (const cv::Rect& sure : p.sure) {
            const cv::Rect s = clipped(scaled(sure, f), picture.size());
            if (s.area() > 0) seeds(s).setTo(cv::GC_FGD);
        }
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
    for (const Found& f : findPeople(image, picture))
        people.push_back({double(f.box.x) / picture.cols, double(f.box.y) / picture.rows,
                          double(f.box.width) / picture.cols, double(f.box.height) / picture.rows});
    return people;
}

std::optional<Image> all(const Image& image) {
    cv::Mat picture = CvImage::rgb8(image, workingSide);
    if (picture.empty()) return std::nullopt;
    const std::vector<Found> people = findPeople(image, picture);
    if (people.empty()) return std::nullopt;
    return cutInside(image, picture.cols, people);
}

std::optional<Image> person(const Image& image, int number) {
    cv::Mat picture = CvImage::rgb8(image, workingSide);
    if (picture.empty() || number < 1) return std::nullopt;
    const std::vector<Found> people = findPeople(image, picture);
    if (std::size_t(number) > people.size()) return std::nullopt;
    return cutInside(image, picture.cols, {people[std::size_t(number) - 1]});
}

} // namespace lumivale::PeopleSegmenter
