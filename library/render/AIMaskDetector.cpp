#include "render/AIMaskDetector.h"

#include <mutex>

namespace lumivale {

namespace {

// Used when no default was set: finds nothing.
class NoMaskDetector final : public AIMaskDetector {
public:
    Image makeMask(AIMaskKind, const QString&) override { return fallbackImage(); }
};

// The installed detector and the maker of the default: written at start-up or by tests, read by every
// mask preparation. Guarded by their own lock.
std::mutex detectorLock;
std::shared_ptr<AIMaskDetector> installed;
bool installedIsDefault = true;
std::function<std::shared_ptr<AIMaskDetector>()> makeDefault;

std::shared_ptr<AIMaskDetector> defaultDetector() {
    std::shared_ptr<AIMaskDetector> detector = makeDefault ? makeDefault() : nullptr;
    return detector ? detector : std::make_shared<NoMaskDetector>();
}

} // namespace

AIMaskDetector::~AIMaskDetector() = default;

Image AIMaskDetector::fallbackImage() {
    return Image(16, 16, 1);
}

std::shared_ptr<AIMaskDetector> AIMaskDetector::instance() {
    std::lock_guard lock(detectorLock);
    if (!installed) installed = defaultDetector();
    return installed;
}

void AIMaskDetector::setInstance(std::shared_ptr<AIMaskDetector> detector) {
    std::lock_guard lock(detectorLock);
    installedIsDefault = !detector;
    installed = detector ? std::move(detector) : defaultDetector();
}

void AIMaskDetector::setDefault(std::function<std::shared_ptr<AIMaskDetector>()> make) {
    std::lock_guard lock(detectorLock);
    makeDefault = std::move(make);
    // A detector a test installed stays; the old default is made anew on next use.
    if (installedIsDefault) installed = nullptr;
}

} // namespace lumivale
