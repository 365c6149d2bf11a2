// A strict reader of JSON text for the tests of `velmora clock --json`: the whole text must be
// one value with nothing but white space around it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sqm::test {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;                             // arrays
    std::vector<std::pair<std::string, JsonValue>> members;  // objects, in their order

    // The member of that name; throws std::runtime_error when there is none.
    const JsonValue& operator[](std::string_view name) const;
    bool has(std::string_view name) const;
};

// Throws std::runtime_error naming the offset of the first fault.
JsonValue parseJson(std::string_view text);

}  // namespace sqm::test
