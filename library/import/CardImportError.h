#pragma once

#include <stdexcept>

namespace lumivale {

// A folder the card import must copy into cannot be made; what() is the system's reason.
class CardImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace lumivale
