/*
 * Turns a photo into a one-channel mask for the requested kind. makeMask calls find, which reads a
 * reduced copy of the photo and hands it to the step for that kind. The standard subject, people
 * and person steps pass their cut through refined, while sky and face-part masks are returned as
 * their step made them. An absent result, an empty image, a wrong channel count or an exception
 * all end in makeMask as the fallback image.
 */
#include "analysis/VisionMaskDetector.h"

#include "analysis/FaceFeatureMask.h"
#include "analysis/SkyMask.h"
#include "render/GuidedFilter.h"
#include "render/Thumbnailer.h"
#include "vision/GreyBitmap.h"
#include "vision/PeopleSegmenter.h"
#include "vision/SubjectSegmenter.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace lumivale {

namespace {

// A guided filter weighs this against the local variance of its guide, here scaled to 0..1. Its
// square root, about 0.039, is some 10 of 255 grey levels: fainter texture is smoothed over,
// stronger edges are followed.
constexpr double guidedEpsilon = 0.0015;

int personNumber(AIMaskKind kind) {
    switch (kind) {
    case AIMaskKind::person1: return 1;
    case AIMaskKind::person2: return 2;
    case AIMaskKind::person3: return 3;
    case AIMaskKind::person4: return 4;
    default: return 0;
    }
}

} // namespace

VisionMaskDetector::Steps VisionMaskDetector::Steps::standard() {
    Steps s;
    s.read = [](const QString& path, int longest) { return Thumbnailer::downsampledImage(path, longest, false); };
    s.sky = SkyMask::make;
    s.faceParts = FaceFeatureMask::make;
    s.subject = [](const Image& copy) -> std::optional<Image> { return refined(SubjectSegmenter::segment(copy), copy); };
    s.people = [](const Image& copy) -> std::optional<Image> {
        const auto cut = PeopleSegmenter::all(copy);
        if (!cut) return std::nullopt;
        return refined(*cut, copy);
    };
    s.person = [](const Image& copy, int number) -> std::optional<Image> {
        const auto cut = PeopleSegmenter::person(copy, number);
        if (!cut) return std::nullopt;
        return refined(*cut, copy);
    };
    s.count = [](const Image& copy) { return int(PeopleSegmenter::detect(copy).size()); };
    return s;
}

Image VisionMaskDetector::refined(const Image& mask, const Image& copy) {
    if (mask.isEmpty() || copy.isEmpty()) return {};
    // Wraps the mask's own floats without copying them, hence the const_cast; resize only reads
    // its source. The mask must have one channel.
    cv::Mat small(mask.height(), mask.width(), CV_32F, const_cast<float*>(mask.data()));
    cv::Mat large;
    cv::resize(small, large, cv::Size(copy.width(), copy.height()), 0, 0, cv::INTER_LINEAR);
    Image upscaled(copy.width(), copy.height(), 1);
    for (int y = 0; y < copy.height(); ++y) std::copy_n(large.ptr<float>(y), copy.width(), upscaled.mutableRow(y));
    const std::vector<std::uint8_t> grey = greyBitmap(copy);
    Image guide(copy.width(), copy.height(), 1);
    float* g = guide.mutableData();
    for (std::size_t i = 0; i < grey.size(); ++i) g[i] = grey[i] / 255.0f;
    // A long side of 1536 pixels gives a radius of about 6.1; the floor of 1.5 takes over below
    // 375 pixels.
    const double radius = std::max(1.5, 0.004 * std::max(copy.width(), copy.height()));
    return Renderer::guidedFilterClamped(upscaled, guide, radius, guidedEpsilon);
}

std::optional<Image> VisionMaskDetector::find(AIMaskKind kind, const QString& path) {
    if (kind == AIMaskKind::sky) {
        const auto copy = steps_.read(path, skySide);
        if (!copy || copy->isEmpty()) return std::nullopt;
        return steps_.sky(*copy);
    }
    const auto copy = steps_.read(path, maskSide);
    if (!copy || copy->isEmpty()) return std::nullopt;
    switch (kind) {
    case AIMaskKind::subject: return steps_.subject(*copy);
    case AIMaskKind::people: return steps_.people(*copy);
    case AIMaskKind::skin:
    case AIMaskKind::eyes:
    case AIMaskKind::lips:
    case AIMaskKind::teeth: return steps_.faceParts(kind, *copy);
    default: return steps_.person(*copy, personNumber(kind));
    }
}

Image VisionMaskDetector::makeMask(AIMaskKind kind, const QString& path) {
    try {
        const auto mask = find(kind, path);
        // refined gives an empty image for an empty cut, so a mask that is present can still hold
        // nothing.
        if (mask && !mask->isEmpty() && mask->channels() == 1) {
            Image image = *mask;
            image.setOrigin(0, 0);
            return image;
        }
    } catch (...) {
        // OpenCV and dlib throw on pictures they cannot work with (tiny ones, a cut without seeds): nothing found.
    }
    return fallbackImage();
}

std::optional<int> VisionMaskDetector::peopleCount(const QString& path) {
    try {
        const auto copy = steps_.read(path, maskSide);
        // None means that no count could be made, unlike 0, which means the copy was read and the
        // count step found nobody.
        if (!copy || copy->isEmpty() || !steps_.count) return std::nullopt;
        return steps_.count(*copy);
    } catch (...) {
        return std::nullopt; // a picture OpenCV cannot work with: nobody can be told apart
    }
}

} // namespace lumivale
