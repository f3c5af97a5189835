#pragma once

#include "render/AIMaskKind.h"
#include "imaging/Image.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumivale {

// Finds the image of one AI mask kind for a photo file: a one-channel image at the origin covering the
// whole upright photo at its own resolution, 1 selecting and 0 leaving out. Implementations are called
// from any thread, possibly for the same photo at once, and must be safe for that.
class AIMaskDetector {
public:
    virtual ~AIMaskDetector();

    // The mask of `kind` for the photo at `path`; the fallback image when nothing is found.
    virtual Image makeMask(AIMaskKind kind, const QString& path) = 0;

    // How many people the numbered person kinds can tell apart in the photo at `path` (four at most are
    // offered); none when this detector cannot tell.
    virtual std::optional<int> peopleCount(const QString& path) {
        (void)path;
        return std::nullopt;
    }

    // What a kind whose detection failed holds: opaque black (0), 16 by 16, at the origin.
    static Image fallbackImage();

    // The detector every photo source uses: the default until another is installed; installing none
    // brings the default back. Installing replaces it for later calls; calls already running keep the one
    // they started with. Safe from any thread.
    static std::shared_ptr<AIMaskDetector> instance();
    static void setInstance(std::shared_ptr<AIMaskDetector> detector);

    // The default detector, made on first use by `make` (set once at start-up by the analysis library,
    // whose detector the renderer cannot name). Without one every kind gives the fallback image.
    static void setDefault(std::function<std::shared_ptr<AIMaskDetector>()> make);
};

} // namespace lumivale
