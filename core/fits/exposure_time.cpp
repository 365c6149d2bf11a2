/*
 * Turns the time keywords of a FITS header into one UTC instant for the middle or the start of the
 * exposure, whichever the options ask for. The time base is settled first, then the duration is
 * read, then the best timestamp is picked by a fixed order of keywords. Each timestamp carries the
 * point of the exposure it marks, and that alone decides whether half, all or none of the duration
 * is added or subtracted. The source text grows along with each shift, so it always states how the
 * instant came about.
 */
#include "fits/exposure_time.h"

#include "base/error.h"
#include "base/utf8.h"
#include "fits/hdu_walk.h"
#include "time/instant.h"

namespace sqm {

namespace {

constexpr double maxExposureSeconds = 604800;  // 7 days
// Both epochs are 1970-01-01 00:00 UTC, as a Modified Julian Date and as a Julian Date, which is
// why only the second has a half day.
constexpr double mjdUnixEpoch = 40587;
constexpr double jdUnixEpoch = 2440587.5;
constexpr double secondsPerDay = 86400;

// The point of the exposure a timestamp marks.
enum class Kind { Start, Middle, End };

struct Timestamp {
    double instant;
    std::string keyword;
    Kind kind;
};

// Whether a zone-less FITS time may be read as UTC: Julian dates carry no zone of their own.
bool readsAsUtc(FitsTimeBase fitsTimeBase) {
    return fitsTimeBase == FitsTimeBase::Automatic || fitsTimeBase == FitsTimeBase::Utc;
}

// TIMESYS counts only under Automatic, where an absent or empty one means UTC; an explicit choice
// overrides the header. As this runs before any date is looked up, an unsupported TIMESYS refuses
// the header even if its only time is a Julian date.
TimeBase parsingBase(const FitsHeader& header, FitsTimeBase fitsTimeBase) {
    switch (fitsTimeBase) {
        case FitsTimeBase::Automatic: {
            const auto found = header.values.find("TIMESYS");
            const std::string system =
                asciiLower(found == header.values.end() || found->second.empty() ? "UTC" : found->second);
            if (system != "utc" && system != "ut" && system != "gmt") {
                throw Error("TIMESYS='" + system + "' wird nicht automatisch umgerechnet. FITS-Zeitbasis pruefen.");
            }
            return TimeBase::Utc;
        }
        case FitsTimeBase::Utc: return TimeBase::Utc;
        case FitsTimeBase::UtcPlus1: return TimeBase::UtcPlus1;
        case FitsTimeBase::UtcPlus2: return TimeBase::UtcPlus2;
        case FitsTimeBase::CentralEuropean: break;
    }
    return TimeBase::Local;  // and any unknown choice, as the time base itself does
}

struct ExposureDuration {
    std::optional<double> seconds;
    // How the source text names the duration: EXPTIME for the standard's two keywords, EXP for
    // the smart telescopes (DWARF) that write only that one.
    const char* name = "EXPTIME";
};

ExposureDuration exposureDuration(const FitsHeader& header) {
    ExposureDuration duration;
    duration.seconds = numberValue(header, "EXPTIME");
    if (!duration.seconds) duration.seconds = numberValue(header, "EXPOSURE");
    if (!duration.seconds) {
        duration.seconds = numberValue(header, "EXP");
        if (duration.seconds) duration.name = "EXP";
    }
    const std::optional<double>& seconds = duration.seconds;
    // The negated range also catches NaN, which fails both comparisons. Zero and exactly 7 days
    // pass. The check applies even when the timestamp later needs no shift.
    if (seconds && !(*seconds >= 0 && *seconds <= maxExposureSeconds)) throw Error("Unplausible Belichtungsdauer.");
    return duration;
}

// Some headers tell only in the DATE-OBS comment that the time is not the start. The phrases for
// the middle are tested first, so a comment that holds both kinds counts as the middle.
Kind dateObsKind(const FitsHeader& header) {
    const auto found = header.comments.find("DATE-OBS");
    const std::string comment = found == header.comments.end() ? std::string() : asciiLower(found->second);
    const auto has = [&](const char* phrase) { return comment.find(phrase) != std::string::npos; };
    if (has("mid-exposure") || has("middle of") || has("midpoint")) return Kind::Middle;
    if (has("end of")) return Kind::End;
    return Kind::Start;
}

std::optional<Timestamp> julianTimestamp(const FitsHeader& header, FitsTimeBase fitsTimeBase) {
    for (const char* keyword : {"MJD-BEG", "MJD-OBS", "JD-BEG", "JD-OBS"}) {
        const auto value = numberValue(header, keyword);
        if (!value) continue;
        // Checked only once a Julian value is found, so other time bases still work for headers
        // without one. The throw also ends the search: DATE-AVG and DATE-END are not tried after
        // it.
        if (!readsAsUtc(fitsTimeBase)) throw Error("Julianische Zeit: bitte FITS-Zeitbasis Automatisch/UTC waehlen.");
        // MJD 40588.5 gives (40588.5 - 40587) * 86400 = 129600, noon on 1970-01-02.
        const double epoch = keyword[0] == 'M' ? mjdUnixEpoch : jdUnixEpoch;
        return Timestamp{(*value - epoch) * secondsPerDay, keyword, Kind::Start};
    }
    return std::nullopt;
}

// DATE-AVG leads when the middle is wanted, as it needs no duration then. Otherwise it comes after
// the start keywords and the Julian dates, and DATE-END is the last resort.
Timestamp findTimestamp(const FitsHeader& header, const ExposureOptions& options, TimeBase base) {
    const auto dated = [&](const char* keyword, Kind kind) -> std::optional<Timestamp> {
        if (const auto instant = timestampKeyword(header, keyword, base)) return Timestamp{*instant, keyword, kind};
        return std::nullopt;
    };
    if (options.useExposureMid) {
        if (auto found = dated("DATE-AVG", Kind::Middle)) return *found;
    }
    if (auto found = dated("DATE-BEG", Kind::Start)) return *found;
    if (auto found = dated("DATE-OBS", dateObsKind(header))) return *found;
    if (auto found = julianTimestamp(header, options.fitsTimeBase)) return *found;
    if (auto found = dated("DATE-AVG", Kind::Middle)) return *found;
    if (auto found = dated("DATE-END", Kind::End)) return *found;
    throw Error("Keine vollstaendige Aufnahmezeit im FITS-Header (DATE-OBS/DATE-BEG) gefunden.");
}

}  // namespace

std::optional<double> timestampKeyword(const FitsHeader& header, const std::string& keyword, TimeBase base) {
    const auto valueOf = [&](const std::string& name) -> std::string {
        const auto found = header.values.find(name);
        return found == header.values.end() ? std::string() : found->second;
    };
    std::string text = valueOf(keyword);
    if (text.empty()) return std::nullopt;
    // Ten characters is the length of YYYY-MM-DD; longer texts are taken to hold their own time.
    if (text.size() == 10) {
        // A bare date needs its time from the companion keyword.
        const std::string companion = keyword == "DATE-END" ? "TIME-END" : keyword == "DATE-BEG" ? "TIME-BEG" : "TIME-OBS";
        std::string time = valueOf(companion);
        if (time.empty() && keyword == "DATE-BEG") time = valueOf("TIME-OBS");
        // Absent rather than an error, so findTimestamp goes on to the next keyword.
        if (time.empty()) return std::nullopt;
        text += "T" + time;
    }
    return parseTimestamp(text, base);
}

ReferenceTime exposureTimeFromHeader(const FitsHeader& header, const ExposureOptions& options) {
    const TimeBase base = parsingBase(header, options.fitsTimeBase);
    const ExposureDuration duration = exposureDuration(header);
    const std::optional<double>& exposure = duration.seconds;
    const std::string name = duration.name;
    const Timestamp found = findTimestamp(header, options, base);

    ReferenceTime result{found.instant, found.keyword, 0, exposure};
    // Called only in the branches that shift the instant, so a missing duration is no error when
    // the timestamp already marks the wanted point.
    const auto need = [&](const char* message) {
        if (!exposure) throw Error(message);
        return *exposure;
    };
    constexpr const char* endWithoutExposure = "DATE-END ohne EXPTIME/EXPOSURE.";
    if (options.useExposureMid) {
        if (found.kind == Kind::Start) {
            result.instant += need("Belichtungsmitte nicht bestimmbar: EXPTIME/EXPOSURE fehlt. Belichtungsbeginn waehlen.") / 2;
            result.sourceText += " + " + name + "/2";
        } else if (found.kind == Kind::End) {
            // With DATE-END at 12:00:00 and 60 s of exposure the middle is 11:59:30; the start,
            // below, takes off the whole 60 s and gives 11:59:00.
            result.instant -= need(endWithoutExposure) / 2;
            result.sourceText += " - " + name + "/2";
        }
    } else {
        if (found.kind == Kind::Middle) {
            result.instant -= need("Belichtungsbeginn nicht bestimmbar: EXPTIME/EXPOSURE fehlt.") / 2;
            result.sourceText += " - " + name + "/2";
        } else if (found.kind == Kind::End) {
            result.instant -= need(endWithoutExposure);
            result.sourceText += " - " + name;
        }
    }
    // Refuses instants outside 1970..9999 and those the calendar cannot convert.
    utcFields(result.instant);
    return result;
}

ReferenceTime readExposureTime(const std::filesystem::path& path, const ExposureOptions& options,
                               const KnownStart& known) {
    auto found =
        scanHdus(path, known, [&](const FitsHeader& header) { return exposureTimeFromHeader(header, options); });
    // The header alone does not know its place in the file, so the index comes from the scan.
    found.result.hdu = found.hdu;
    return std::move(found.result);
}

}  // namespace sqm
