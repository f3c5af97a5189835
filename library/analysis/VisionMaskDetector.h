#pragma once

#include "render/AIMaskDetector.h"

#include <functional>
#include <optional>

namespace lumivale {

// The detector AI masks come from: the sky heuristic on a 320-pixel copy, drawn face parts, and the
// subject, people and numbered persons cut by grabCut, their edges refined on a 1536-pixel copy. A kind
// that finds nothing, or whose OpenCV or dlib step throws, gives the fallback image.
class VisionMaskDetector final : public AIMaskDetector {
public:
    // The steps, each of which tests may replace. Each gets the photo's copy and gives a one-channel
    // mask at any size with the copy's aspect, or none.
    struct Steps {
        std::function<std::optional<Image>(const QString& path, int longest)> read;
        std::function<std::optional<Image>(const Image&)> sky;
        std::function<std::optional<Image>(AIMaskKind, const Image&)> faceParts;
        std::function<std::optional<Image>(const Image&)> subject;
        std::function<std::optional<Image>(const Image&)> people;
        std::function<std::optional<Image>(const Image&, int number)> person;
        std::function<int(const Image&)> count; // the people the person step numbers

        static Steps standard();
    };

    static constexpr int skySide = 320;
    static constexpr int maskSide = 1536;

    VisionMaskDetector() : VisionMaskDetector(Steps::standard()) {}
    explicit VisionMaskDetector(Steps steps) : steps_(std::move(steps)) {}

    Image makeMask(AIMaskKind kind, const QString& path) override;
    // The people found on the 1536-pixel copy, as the person kinds number them; none when it cannot be read.
    std::optional<int> peopleCount(const QString& path) override;

    // A low-resolution cut-out brought to the copy's size and made to follow its edges.
    static Image refined(const Image& mask, const Image& copy);

private:
    std::optional<Image> find(AIMaskKind kind, const QString& path);
    Steps steps_;
};

} // namespace lumivale
