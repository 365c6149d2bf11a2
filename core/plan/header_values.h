// The capture program's sky value beside the log's: the line the details show and the warning
// a row's hint carries when the two disagree, so a wrong match or a wrong meter clock shows.
#pragma once

#include <string>
#include <string_view>

#include "plan/plan_records.h"

namespace sqm {

// A header value further than this (mag/arcsec²) from the matched log reading is warned about.
inline constexpr double headerDisagreementLimit = 0.3;

// "FITS-Header MPSAS: 20.81 (Abweichung −0.04 zur Messdatei)" for an image with a log reading
// and a header value; "Messwert aus FITS-Header MPSAS" for an image whose reading is its header
// value; empty otherwise. An XISF image's header is named "XISF-Header".
std::string headerValueLine(const PlanItem& item);

// "Warnung: FITS-Header MPSAS 20.35 weicht um 0.50 von der Messdatei ab" when an image's header
// value lies more than headerDisagreementLimit from its log reading; empty otherwise.
std::string headerValueWarning(const PlanItem& item);

// What a row's hint and note add for the header value: the warning of headerValueWarning, or
// "Messwert aus FITS-Header MPSAS" for an image whose reading is its header value; empty for
// every other row, whose texts stay as they were.
std::string headerValueRemark(const PlanItem& item);

// Joins a row's text and its remark in hints and notes.
inline constexpr std::string_view headerRemarkSeparator = " \u00B7 ";

}  // namespace sqm
