// The message a refusal carries, for tests that check the exact German text.
#pragma once

#include <string>

#include "base/error.h"

namespace sqm::test {

// The text of the sqm::Error the action throws, or "(no error)" when it throws none. Other
// exceptions pass through, so a wrong kind of failure still fails the test.
template <typename Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace sqm::test
