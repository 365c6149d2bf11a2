// The meter's value that capture programs write into each image as they take it: N.I.N.A. and
// INDI/Ekos as MPSAS, MaxIm DL as AOCSKYQU. The clock check compares it with the log. SQM is
// never read here: it is this program's own keyword, and a second run would read its own value
// back as if the capture program had recorded it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sqm {

// In the order they are trusted: MPSAS when it counts, else AOCSKYQU.
inline constexpr std::array<std::string_view, 2> headerSkyKeywords{"MPSAS", "AOCSKYQU"};

// Values outside this range (mag/arcsec²) are a meter's error codes or another quantity.
inline constexpr double headerSkyMinimum = 10;
inline constexpr double headerSkyMaximum = 25;

struct HeaderSkyValue {
    std::optional<double> value;  // absent when no card counts
    std::string keyword;          // the card the value came from; empty without a value
    std::string note;             // German: each card found but not used, and why; empty when none
};

// The sky value of raw primary header bytes, up to the END card. A card counts only with a
// numeric value from 10 to 25; never throws.
HeaderSkyValue headerSkyValue(std::string_view header);

}  // namespace sqm
