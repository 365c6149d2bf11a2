// The suggestion from the three estimates. Header and sky both compare the images with the log;
// the twilight compares the log with the sun. When the images and the log agree with each other
// but not with the sun, the images' clock went wrong with the log's, and it is the images the
// readings are matched to: the suggestion follows header and sky.
#include <algorithm>
#include <cmath>

#include "clock/clock_check.h"
#include "clock/clock_format.h"

namespace sqm {
namespace {

struct Value {
    double correction = 0;
    double uncertainty = 0;
};

std::optional<Value> valueOf(const std::vector<ClockEstimate>& estimates, ClockSource source) {
    for (const ClockEstimate& estimate : estimates) {
        if (estimate.source == source && estimate.correctionMinutes && estimate.uncertaintyMinutes) {
            return Value{*estimate.correctionMinutes, *estimate.uncertaintyMinutes};
        }
    }
    return std::nullopt;
}

// Within three of their joint uncertainties, and a minute for what none of them models.
bool agree(const Value& a, const Value& b) {
    return std::fabs(a.correction - b.correction) <= 3 * std::hypot(a.uncertainty, b.uncertainty) + 1;
}

Value weighted(const std::vector<Value>& values) {
    double weights = 0, sum = 0;
    for (const Value& v : values) {
        const double w = 1 / (v.uncertainty * v.uncertainty);
        weights += w;
        sum += w * v.correction;
    }
    return Value{sum / weights, 1 / std::sqrt(weights)};
}

// What an offset looks like: whole hours are a time zone or summer time, a few minutes a clock
// that drifted.
std::string offsetRemark(const Value& suggestion) {
    const double hours = std::round(suggestion.correction / 60);
    const double slack = std::max(2.0, 2 * suggestion.uncertainty);
    if (hours != 0 && std::fabs(suggestion.correction - 60 * hours) <= slack) {
        return "Die Abweichung betr\xC3\xA4gt ganze Stunden: vermutlich eine falsche Zeitzone oder Sommerzeit "
               "an der Uhr der Messdatei.";
    }
    if (std::fabs(suggestion.correction) <= 30 && std::fabs(suggestion.correction) >= slack) {
        return "Die Abweichung betr\xC3\xA4gt wenige Minuten: vermutlich ist die Uhr des Messger\xC3\xA4ts "
               "abgedriftet.";
    }
    return {};
}

// A whole minute when the data allow one (a clock set wrong is off by whole minutes far more
// often than not, and a tenth of a minute changes no match), else tenths; the uncertainty is
// rounded up, never down.
Value rounded(const Value& v) {
    const double whole = std::round(v.correction);
    double correction = std::fabs(v.correction - whole) <= 2 * v.uncertainty ? whole : std::round(v.correction * 10) / 10;
    if (correction == 0) correction = 0;  // no "-0"
    return Value{correction, std::ceil(v.uncertainty * 10 - 1e-9) / 10};
}

}  // namespace

ClockCheck combineEstimates(const std::vector<ClockEstimate>& estimates, double correctionInUse) {
    (void)correctionInUse;  // every estimate is a total already
    ClockCheck check;
    check.estimates = estimates;
    const std::optional<Value> header = valueOf(estimates, ClockSource::Header);
    const std::optional<Value> sky = valueOf(estimates, ClockSource::Sky);
    const std::optional<Value> twilight = valueOf(estimates, ClockSource::Twilight);
    if (header && sky && !agree(*header, *sky)) {
        const auto headerSource = std::find_if(estimates.begin(), estimates.end(), [](const ClockEstimate& e) {
            return e.source == ClockSource::Header;
        });
        check.reason = clockSourceLabel(*headerSource) + " (" + minutesText(header->correction) +
                       " min) und Himmelshintergrund (" +
                       minutesText(sky->correction) + " min) widersprechen sich.";
        return check;
    }
    std::vector<Value> images;
    if (header) images.push_back(*header);
    if (sky) images.push_back(*sky);
    std::optional<Value> suggestion;
    std::string twilightRemark;
    if (!images.empty()) {
        const Value fromImages = weighted(images);
        if (twilight && agree(fromImages, *twilight)) {
            images.push_back(*twilight);
            suggestion = weighted(images);
        } else {
            suggestion = fromImages;
            if (twilight) {
                twilightRemark = "Nur die D\xC3\xA4mmerung weicht ab (" + minutesText(twilight->correction) +
                                 " min): vermutlich geht die Uhr der Aufnahmen ebenso falsch wie die der "
                                 "Messdatei; f\xC3\xBCr die Zuordnung z\xC3\xA4hlt der Vergleich mit den Aufnahmen.";
            }
        }
    } else if (twilight) {
        suggestion = twilight;
    }
    if (!suggestion) {
        check.reason = "Keine der drei Pr\xC3\xBC" "fungen liefert eine Sch\xC3\xA4tzung.";
        return check;
    }
    const Value shown = rounded(*suggestion);
    check.correctionMinutes = shown.correction;
    check.uncertaintyMinutes = shown.uncertainty;
    check.remark = offsetRemark(shown);
    if (!twilightRemark.empty()) check.remark += (check.remark.empty() ? "" : " ") + twilightRemark;
    return check;
}

ClockCheck cheapClockCheck(const Plan& plan, const std::optional<ObserverSite>& site) {
    ClockEstimate sky;
    sky.source = ClockSource::Sky;
    sky.note = "nicht gepr\xC3\xBC" "ft (liest Bildpunkte; velmora clock oder \xE2\x80\x9EUhr pr\xC3\xBC" "fen\xE2\x80\x9C)";
    return combineEstimates({headerEstimate(plan), sky, twilightEstimate(plan, site)},
                            plan.options.clockCorrectionMinutes);
}

ClockCheck fullClockCheck(const Plan& plan, const std::optional<ObserverSite>& site,
                          const std::vector<ImageBackground>& backgrounds) {
    return combineEstimates({headerEstimate(plan), skyEstimate(plan, backgrounds), twilightEstimate(plan, site)},
                            plan.options.clockCorrectionMinutes);
}

}  // namespace sqm
