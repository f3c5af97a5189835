#include "render/DenoisedLookup.h"

#include "imaging/Warp.h"
#include "support/InstalledFunction.h"

namespace lumivale::DenoisedLookup {

namespace {

InstalledFunction<Find>& installed() {
    static InstalledFunction<Find> find;
    return find;
}

InstalledFunction<FindRows>& installedRows() {
    static InstalledFunction<FindRows> find;
    return find;
}

} // namespace

void install(Find find, FindRows findRows) {
    installedRows().install(std::move(findRows));
    installed().install(std::move(find));
}

std::optional<Image> image(const QString& photoPath, double width, double height) {
    const auto find = installed().current();
    if (!find) return std::nullopt;
    return (*find)(photoPath, width, height);
}

std::optional<Image> rows(const QString& photoPath, double width, double height, int firstRow, int rowCount) {
    if (rowCount <= 0 || firstRow < 0) return std::nullopt;
    if (const auto find = installedRows().current()) return (*find)(photoPath, width, height, firstRow, rowCount);
    const auto whole = image(photoPath, width, height);
    if (!whole || firstRow > whole->height() - rowCount) return std::nullopt;
    return imaging::crop(*whole, Extent{0, firstRow, whole->width(), rowCount});
}

} // namespace lumivale::DenoisedLookup
