/*
 * Keeps two process-wide lookups, one for whole images and one for parts; a part request goes to
 * the second when it is installed and otherwise crops the first one's image.
 */
#include "render/DenoisedLookup.h"

#include "imaging/Warp.h"
#include "support/InstalledFunction.h"

namespace lumivale::DenoisedLookup {

namespace {

InstalledFunction<Find>& installed() {
    // Built on first use, so an install during static initialisation elsewhere still finds it
    // ready.
    static InstalledFunction<Find> find;
    return find;
}

InstalledFunction<FindPart>& installedPart() {
    static InstalledFunction<FindPart> find;
    return find;
}

} // namespace

void install(Find find, FindPart findPart) {
    installedPart().install(std::move(findPart));
    installed().install(std::move(find));
}

std::optional<Image> image(const QString& photoPath, double width, double height) {
    const auto find = installed().current();
    if (!find) return std::nullopt;
    return (*find)(photoPath, width, height);
}

std::optional<Image> part(const QString& photoPath, double width, double height, const Extent& part) {
    if (part.isEmpty() || part.x < 0 || part.y < 0) return std::nullopt;
    if (const auto find = installedPart().current()) return (*find)(photoPath, width, height, part);
    const auto whole = image(photoPath, width, height);
    // Subtracting avoids the overflow that x + width could reach: in an image 100 wide, a part 40
    // wide fits up to x = 60.
    if (!whole || part.x > whole->width() - part.width || part.y > whole->height() - part.height) return std::nullopt;
    return imaging::crop(*whole, part);
}

} // namespace lumivale::DenoisedLookup
