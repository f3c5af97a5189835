#include "analysis/AIMaskDetector.h"

#include <mutex>

namespace lumivale {

namespace {

class NothingFound final : public AIMaskDetector {
public:
    Image makeMask(AIMaskKind, const QString&) override { return fallbackImage(); }
};

// The installed detector: written by setInstance (at start-up or by tests), read by every mask
// preparation. Guarded by its own lock.
std::mutex detectorLock;
std::shared_ptr<AIMaskDetector>& installed() {
    static std::shared_ptr<AIMaskDetector> detector = std::make_shared<NothingFound>();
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
    installed() = detector ? std::move(detector) : std::make_shared<NothingFound>();
}

} // namespace lumivale
