#pragma once

#include "imaging/Image.h"

#include <QString>
#include <functional>
#include <optional>

namespace lumivale {

// Where the renderer finds a photo's AI-denoised image: the photo's file path and the wanted size in,
// the image at exactly that size (at the origin) or none out. The AI noise reduction, which stands above
// the renderer, installs its cache here at start-up; until then no photo has a denoised image.
namespace DenoisedLookup {

using Find = std::function<std::optional<Image>(const QString& photoPath, double width, double height)>;

// Installing none removes the lookup. Safe from any thread; lookups already running keep the old one.
void install(Find find);

std::optional<Image> image(const QString& photoPath, double width, double height);

} // namespace DenoisedLookup
} // namespace lumivale
