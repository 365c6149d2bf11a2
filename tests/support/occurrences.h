// How often a part stands in a text, for tests that count the marks of a written chart.
#pragma once

#include <cstddef>
#include <string>

namespace sqm::test {

// Non-overlapping occurrences of `part` (not empty) in `text`.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

}  // namespace sqm::test
