// The one exception type that carries a message meant for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace sqm {

// A failure meant for the user: one German message. Context is added by prefixing
// ("CSV " + path + ": " + inner message), never by wrapping.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace sqm
