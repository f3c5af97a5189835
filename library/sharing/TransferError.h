#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// No answer came (no connection, a time-out, an answer too large); what() says why, never naming a token.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// The work was stopped by its owner (the share sheet's "Stop").
class TransferCancelled : public std::runtime_error {
public:
    TransferCancelled() : std::runtime_error("Stopped.") {}
};

} // namespace lumivale
