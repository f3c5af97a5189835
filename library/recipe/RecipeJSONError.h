#pragma once

#include <stdexcept>
#include <string>

namespace lumivale {

// A recipe that cannot be written as JSON (a number that is not finite, nesting beyond the limit) or JSON
// text that holds no recipe at all. what() is a whole sentence that can be shown after a message prefix.
class RecipeJSONError : public std::runtime_error {
public:
    explicit RecipeJSONError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace lumivale
