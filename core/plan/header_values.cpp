#include "plan/header_values.h"

#include <cmath>

#include "plan/naming.h"

namespace sqm {

namespace {

// An image with a log reading matched to it and a header value of its own. An image skipped
// with a reading has it too far away: nothing was matched to compare with.
bool beside(const PlanItem& item) {
    return !item.isFolder && !item.isHeaderRow && item.hasReading && !item.readingFromHeader &&
           item.status != ItemStatus::Skipped && item.headerSkyValue.has_value();
}

// Both values usually carry two decimals; a difference of exactly the limit must not be warned
// about because its binary form lies a hair above it.
constexpr double roundingNoise = 1e-9;

// Header minus log, signed with a real minus sign; rounding to "0.00" drops the sign.
std::string signedDifference(double difference) {
    const std::string magnitude = formatFixed(std::abs(difference), 2);
    if (magnitude == "0.00") return magnitude;
    return (difference < 0 ? "\u2212" : "+") + magnitude;
}

}  // namespace

std::string headerValueLine(const PlanItem& item) {
    const std::string header(imageHeaderName(item));
    if (item.readingFromHeader) return "Messwert aus " + header + " " + item.headerSkyKeyword;
    if (!beside(item)) return {};
    return header + " " + item.headerSkyKeyword + ": " + formatFixed(*item.headerSkyValue, 2) + " (Abweichung " +
           signedDifference(*item.headerSkyValue - item.sqm) + " zur Messdatei)";
}

std::string headerValueWarning(const PlanItem& item) {
    if (!beside(item)) return {};
    const double difference = std::abs(*item.headerSkyValue - item.sqm);
    if (!(difference > headerDisagreementLimit + roundingNoise)) return {};
    return "Warnung: " + std::string(imageHeaderName(item)) + " " + item.headerSkyKeyword + " " + formatFixed(*item.headerSkyValue, 2) +
           " weicht um " + formatFixed(difference, 2) + " von der Messdatei ab";
}

std::string headerValueRemark(const PlanItem& item) {
    if (item.isFolder || item.isHeaderRow) return {};
    if (item.readingFromHeader) return headerValueLine(item);
    return headerValueWarning(item);
}

}  // namespace sqm
