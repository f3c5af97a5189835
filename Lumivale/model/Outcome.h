#pragma once

#include "sharing/AccountError.h"

#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace lumivale {

// The value of work that may fail, or the failure's description: what comes back from a background task.
template <class T>
struct Outcome {
    std::optional<T> value;
    QString error;

    bool ok() const { return value.has_value(); }
};

// Runs work, catching what it throws.
template <class Work>
auto attempt(Work&& work) -> Outcome<decltype(work())> {
    try {
        return {work(), {}};
    } catch (const AccountError& e) {
        return {std::nullopt, e.sentence()}; // a server's or a link's text, kept whole
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    } catch (...) {
        return {std::nullopt, QStringLiteral("An unknown error occurred.")};
    }
}

} // namespace lumivale
