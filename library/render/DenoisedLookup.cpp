#include "render/DenoisedLookup.h"

#include <memory>
#include <mutex>

namespace lumivale::DenoisedLookup {

namespace {

std::mutex findLock;
std::shared_ptr<const Find> installed;

} // namespace

void install(Find find) {
    auto next = find ? std::make_shared<const Find>(std::move(find)) : nullptr;
    std::lock_guard lock(findLock);
    installed = std::move(next);
}

std::optional<Image> image(const QString& photoPath, double width, double height) {
    std::shared_ptr<const Find> find;
    {
        std::lock_guard lock(findLock);
        find = installed;
    }
    if (!find) return std::nullopt;
    return (*find)(photoPath, width, height);
}

} // namespace lumivale::DenoisedLookup
