#include "plan/header_values.h"

#include <cmath>

#include "plan/naming.h"

namespace sqm {

namespace {

bool beside(const PlanItem& item) {
    return !item.isFolder && !item.isHeaderRow && item.hasReading && !item.readingFromHeader &&
           item.headerSkyValue.has_value();
}

// Header minus log, signed with a real minus sign; rounding to "0.00" drops the sign.
std::string signedDifference(double difference) {
    const std::string magnitude = formatFixed(std::abs(difference), 2);
    if (magnitude == "0.00") return magnitude;
    return (difference < 0 ? "\u2212" : "+") + magnitude;
}

}  // namespace

std::string headerValueLine(const PlanItem& item) {
    if (item.readingFromHeader) return "Messwert aus FITS-Header " + item.headerSkyKeyword;
    if (!beside(item)) return {};
    return "FITS-Header " + item.headerSkyKeyword + ": " + formatFixed(*item.headerSkyValue, 2) + " (Abweichung " +
           signedDifference(*item.headerSkyValue - item.sqm) + " zur Messdatei)";
}

std::string headerValueWarning(const PlanItem& item) {
    if (!beside(item)) return {};
    const double difference = std::abs(*item.headerSkyValue - item.sqm);
    if (!(difference > headerDisagreementLimit)) return {};
    return "Warnung: FITS-Header " + item.headerSkyKeyword + " " + formatFixed(*item.headerSkyValue, 2) +
           " weicht um " + formatFixed(difference, 2) + " von der Messdatei ab";
}

}  // namespace sqm
