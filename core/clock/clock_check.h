// The clock check: finds a wrong meter clock from the data itself, before anything is renamed.
// Three estimators each read the clock correction from a source of their own, in the sense of
// the option "CSV-Uhrkorrektur (Minuten)" (clockCorrectionMinutes: minutes added to every log
// instant), as the total value to give, so it already includes any correction in use:
//   header    the capture program's own record of the meter (MPSAS, AOCSKYQU) against the log;
//   sky       each image's sky background against the log, with a zero point per filter folder
//             and one pedestal per night;
//   twilight  the log's dusk and dawn against the sun at the site, which must mirror each other.
// The estimates that agree make one suggestion. Everything here is pure: the pixels are measured
// elsewhere and handed in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/plan_records.h"
#include "sky/observer_site.h"

namespace sqm {

enum class ClockSource { Header = 0, Sky = 1, Twilight = 2 };

// "header", "sky", "twilight": the names the command line's JSON uses.
std::string_view clockSourceName(ClockSource source) noexcept;

struct ClockEstimate {
    ClockSource source = ClockSource::Header;
    std::optional<double> correctionMinutes;   // the total correction; absent: no estimate
    std::optional<double> uncertaintyMinutes;  // from the data; present with an estimate
    std::size_t support = 0;                   // images (header, sky) or readings (twilight) used
    std::string note;                          // German: what was found, or why there is none
    // Header: the formats of the images whose headers it read (of all images when none held a
    // value), which its line names ("FITS-Header", "XISF-Header"); FITS when left empty.
    ImageFormats headerFormats;
};

struct ClockCheck {
    std::optional<double> correctionMinutes;   // the suggestion: the total value to give
    std::optional<double> uncertaintyMinutes;
    std::string reason;  // German; why there is no suggestion, empty when there is one
    // German, possibly empty: what the offset looks like (whole hours: a time zone or summer
    // time; a few minutes: drift) and, when only the twilight disagrees, that the images' clock
    // is probably the wrong one.
    std::string remark;
    std::vector<ClockEstimate> estimates;  // always three, in the order header, sky, twilight
};

// One image's sky background as measured from its pixels, for the sky estimator.
struct ImageBackground {
    std::size_t item = 0;  // index into plan.items
    double level = 0;      // robust background in ADU, the camera's pedestal included
};

// Why an estimator has no estimate when the plan has no log: its readings, if any, came from
// the images' own headers, which every estimator compares with the log.
inline constexpr std::string_view noLogNote = "keine Messdatei zum Vergleich";

// The estimators. The plan is a preview's: its readings already carry the correction in use
// (plan.options.clockCorrectionMinutes), its images their reference instants.
ClockEstimate headerEstimate(const Plan& plan);
ClockEstimate skyEstimate(const Plan& plan, const std::vector<ImageBackground>& backgrounds);
ClockEstimate twilightEstimate(const Plan& plan, const std::optional<ObserverSite>& site);

// The three estimates made one suggestion (see ClockCheck); `estimates` in the order header,
// sky, twilight. An estimator that was not run is passed as one without an estimate and a note
// that says so.
ClockCheck combineEstimates(const std::vector<ClockEstimate>& estimates, double correctionInUse);

// The cheap check, run after every preview, apply and chart: header and twilight, no pixels read.
// The site is the one the chart would use (plan/site_choice.h chooseSite).
ClockCheck cheapClockCheck(const Plan& plan, const std::optional<ObserverSite>& site);
// The whole check with the backgrounds measured from the images' pixels.
ClockCheck fullClockCheck(const Plan& plan, const std::optional<ObserverSite>& site,
                          const std::vector<ImageBackground>& backgrounds);

// An estimator's name as the lines and reasons give it: "FITS-Header" (or the formats its images
// hold, "XISF-Header", "FITS- oder XISF-Header"), "Himmelshintergrund", "Dämmerung".
std::string clockSourceLabel(const ClockEstimate& estimate);

// The check in a few German lines, as the command line prints it and the window shows it: one
// line per estimator, then "Vorschlag: --clock-correction N" or why there is none, then the
// remark when there is one.
std::vector<std::string> clockCheckLines(const ClockCheck& check);

// Whether the suggestion confirms the correction in use: it lies within its uncertainty of it,
// and always within clockAgreementMinutes. Then there is nothing to take over.
bool clockMatchesCorrection(const ClockCheck& check, double correctionInUse);
// The whole minutes under which the log's clock is right when the suggestion confirms it: the
// uncertainty rounded up, at least 2.
int clockAgreementMinutes(const ClockCheck& check);

// The hint after a preview, apply or chart: present when the suggestion does not confirm the
// correction in use; names the suggestion and `velmora clock`.
std::optional<std::string> clockHint(const ClockCheck& check, double correctionInUse);

}  // namespace sqm
