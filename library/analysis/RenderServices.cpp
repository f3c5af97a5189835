#include "analysis/RenderServices.h"

#include "analysis/DenoisedCache.h"
#include "analysis/VisionMaskDetector.h"
#include "render/AIMaskDetector.h"
#include "render/DenoisedLookup.h"

namespace lumivale::RenderServices {

void install() {
    AIMaskDetector::setDefault([] { return std::make_shared<VisionMaskDetector>(); });
    DenoisedLookup::install(&DenoisedCache::image);
}

} // namespace lumivale::RenderServices
