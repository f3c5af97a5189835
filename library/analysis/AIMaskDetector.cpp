#include "analysis/AIMaskDetector.h"

#include "analysis/VisionMaskDetector.h"

#include <mutex>

namespace lumivale {

namespace {

// The installed detector: written by setInstance (at start-up or by tests), read by every mask
// preparation. Guarded by its own lock.
std::mutex detectorLock;
std::shared_ptr<AIMaskDetector>& installed() {
    static std::shared_ptr<AIMaskDetector> detector = std::make_shared<VisionMaskDetector>();
    return detector;
}

} // namespace

AIMaskDetector::~AIMaskDetector() = default;

Image AIMaskDetector::fallbackImage() {
    return Image(16, 16, 1);
}

std::shared_ptr<AIMaskDetector> AIMaskDetector::instance() {
    std::lock_guard lock(detectorLock);
    return installed();
}

void AIMaskDetector::setInstance(std::shared_ptr<AIMaskDetector> detector) {
    std::lock_guard lock(detectorLock);
    installed() = detector ? std::move(detector) : std::make_shared<VisionMaskDetector>();
}

} // namespace lumivale
