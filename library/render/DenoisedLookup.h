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
// `part` of what Find gives (the result's extent is part), for a part of a large picture without the
// rest of it.
using FindPart =
    std::function<std::optional<Image>(const QString& photoPath, double width, double height, const Extent& part)>;

// Installing none removes the lookup; findPart, when given, must agree with find, and without it parts
// are cut from find's image. Safe from any thread; lookups already running keep the old one.
void install(Find find, FindPart findPart = {});

std::optional<Image> image(const QString& photoPath, double width, double height);

// A part of that image, as FindPart gives it.
std::optional<Image> part(const QString& photoPath, double width, double height, const Extent& part);

} // namespace DenoisedLookup
} // namespace lumivale
