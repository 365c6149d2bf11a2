// The clock check's German lines and hint, and how it writes minutes.
#include <algorithm>
#include <cmath>

#include "clock/clock_check.h"
#include "clock/clock_format.h"
#include "plan/naming.h"

namespace sqm {

// The header label is built from estimate.headerFormats, so headerEstimate fills those before it
// asks for the label.
std::string clockSourceLabel(const ClockEstimate& estimate) {
    switch (estimate.source) {
        case ClockSource::Header: return formatsCompound(estimate.headerFormats, "oder") + "-Header";
        case ClockSource::Sky: return "Himmelshintergrund";
        case ClockSource::Twilight: return "D\xC3\xA4mmerung";
    }
    return "";
}

std::string minutesText(double minutes) {
    std::string text = formatFixed(minutes, 1);
    // A small negative such as -0.04 rounds to zero but keeps its sign, which would read as a real
    // offset.
    if (text == "-0.0") text = "0.0";
    return text;
}

std::string correctionOptionText(double minutes) {
    // Rounding to tenths comes first, so the choice of format sees the value as shown: 59.96
    // becomes 600 tenths and prints "60", 2.5 becomes 25 and prints "2.5", -0.04 prints "0".
    const double tenths = std::round(minutes * 10);
    if (tenths == 0) return "0";
    if (std::fmod(tenths, 10) == 0) return formatFixed(tenths / 10, 0);
    return formatFixed(tenths / 10, 1);
}

std::string_view clockSourceName(ClockSource source) noexcept {
    switch (source) {
        case ClockSource::Header: return "header";
        case ClockSource::Sky: return "sky";
        case ClockSource::Twilight: return "twilight";
    }
    return "";
}

std::vector<std::string> clockCheckLines(const ClockCheck& check) {
    std::vector<std::string> lines;
    for (const ClockEstimate& estimate : check.estimates) {
        std::string line = clockSourceLabel(estimate);
        // Both values must be present, as in combineEstimates; the note then tells what the
        // estimate rests on, otherwise why there is none.
        if (estimate.correctionMinutes && estimate.uncertaintyMinutes) {
            line += ": " + minutesText(*estimate.correctionMinutes) + " min \xC2\xB1 " +
                    minutesText(*estimate.uncertaintyMinutes);
            if (!estimate.note.empty()) line += " (" + estimate.note + ")";
        } else {
            line += ": keine Sch\xC3\xA4tzung";
            if (!estimate.note.empty()) line += " \xE2\x80\x93 " + estimate.note;
        }
        lines.push_back(std::move(line));
    }
    if (check.correctionMinutes) {
        lines.push_back("Vorschlag: --clock-correction " + correctionOptionText(*check.correctionMinutes));
    } else {
        lines.push_back("Kein Vorschlag: " + check.reason);
    }
    if (!check.remark.empty()) lines.push_back(check.remark);
    return lines;
}

int clockAgreementMinutes(const ClockCheck& check) {
    const double uncertainty = check.uncertaintyMinutes.value_or(0);
    // At least two minutes, else the uncertainty rounded up: 2.3 gives 3. The 1e-9 keeps
    // floating-point noise just above a whole 3 from giving 4.
    return std::max(2, static_cast<int>(std::ceil(uncertainty - 1e-9)));
}

bool clockMatchesCorrection(const ClockCheck& check, double correctionInUse) {
    // The bound itself is no match: with a tolerance of 2, a difference of exactly 2 still brings
    // the hint. Without a suggestion this is false too, so clockHint tests for that case
    // separately.
    return check.correctionMinutes &&
           std::fabs(*check.correctionMinutes - correctionInUse) < clockAgreementMinutes(check);
}

std::optional<std::string> clockHint(const ClockCheck& check, double correctionInUse) {
    if (!check.correctionMinutes || clockMatchesCorrection(check, correctionInUse)) return std::nullopt;
    return "Hinweis: Die Uhr der Messdatei geht vermutlich falsch; Vorschlag --clock-correction " +
           correctionOptionText(*check.correctionMinutes) + " (velmora clock zeigt die Begr\xC3\xBCndung).";
}

}  // namespace sqm
