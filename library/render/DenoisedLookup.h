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
// Rows [firstRow, firstRow + rowCount) of what Find gives (their extent starting at (0, firstRow)), for a
// part of a large picture without the rest of it.
using FindRows = std::function<std::optional<Image>(const QString& photoPath, double width, double height,
                                                    int firstRow, int rowCount)>;

// Installing none removes the lookup; findRows, when given, must agree with find, and without it rows
// are cut from find's image. Safe from any thread; lookups already running keep the old one.
void install(Find find, FindRows findRows = {});

std::optional<Image> image(const QString& photoPath, double width, double height);

// Rows of that image, as FindRows gives them.
std::optional<Image> rows(const QString& photoPath, double width, double height, int firstRow, int rowCount);

} // namespace DenoisedLookup
} // namespace lumivale
