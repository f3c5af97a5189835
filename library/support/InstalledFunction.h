#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace lumivale {

// A function a higher part of the program installs for a lower one to call, across the floors. Swapped
// under a lock and called outside it, so calls already running keep the one they took. Any thread.
template <class Function>
class InstalledFunction {
public:
    // Installing an empty function removes it.
    void install(Function function) {
        auto next = function ? std::make_shared<const Function>(std::move(function)) : nullptr;
        std::lock_guard locked(lock_);
        installed_ = std::move(next);
    }
    // The installed function; null without one.
    std::shared_ptr<const Function> current() const {
        std::lock_guard locked(lock_);
        return installed_;
    }

private:
    mutable std::mutex lock_;
    std::shared_ptr<const Function> installed_;
};

} // namespace lumivale
