/*
 * Connects the mask detector and the denoised-image cache to the hooks where rendering and
 * relocation look for them.
 */
#include "analysis/RenderServices.h"

#include "analysis/DenoisedCache.h"
#include "analysis/VisionMaskDetector.h"
#include "catalog/RelocationFollower.h"
#include "render/AIMaskDetector.h"
#include "render/DenoisedLookup.h"

namespace lumivale::RenderServices {

void install() {
    // A factory, so each call makes a new detector.
    AIMaskDetector::setDefault([] { return std::make_shared<VisionMaskDetector>(); });
    DenoisedLookup::install(&DenoisedCache::image, &DenoisedCache::part);
    RelocationFollower::install(&DenoisedCache::follow);
}

} // namespace lumivale::RenderServices
