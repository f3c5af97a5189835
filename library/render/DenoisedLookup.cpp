#include "render/DenoisedLookup.h"

#include "support/InstalledFunction.h"

namespace lumivale::DenoisedLookup {

namespace {

InstalledFunction<Find>& installed() {
    static InstalledFunction<Find> find;
    return find;
}

} // namespace

void install(Find find) { installed().install(std::move(find)); }

std::optional<Image> image(const QString& photoPath, double width, double height) {
    const auto find = installed().current();
    if (!find) return std::nullopt;
    return (*find)(photoPath, width, height);
}

} // namespace lumivale::DenoisedLookup
