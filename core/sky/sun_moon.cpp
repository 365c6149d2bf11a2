// The sun and the moon for an observer, from ERFA (the IAU SOFA-derived library that astropy
// uses): no ephemeris of our own. UT1 is taken as UTC (their difference stays below a second,
// a few thousandths of a degree), polar motion as zero and refraction is left out, so the
// altitudes are geometric, as twilight is defined.
#include "sky/sun_moon.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/error.h"

namespace sqm {
namespace {

constexpr double unixEpochJd = 2440587.5;
constexpr double radiansPerDegree = ERFA_DPI / 180.0;

using Vector = std::array<double, 3>;

struct Instants {
    double utc1 = 0, utc2 = 0;  // ERFA's two-part UTC
    double tt1 = 0, tt2 = 0;
};

Instants instantsOf(double utc) {
    Instants t;
    const double days = std::floor(utc / 86400.0);
    t.utc1 = unixEpochJd + days;
    t.utc2 = (utc - days * 86400.0) / 86400.0;
    double tai1 = 0, tai2 = 0;
    // Status 1 only warns of a date beyond ERFA's table of leap seconds; the altitude is still
    // good to far better than the chart needs.
    if (eraUtctai(t.utc1, t.utc2, &tai1, &tai2) < 0 || eraTaitt(tai1, tai2, &t.tt1, &t.tt2) < 0) {
        throw Error("Sonnen- und Mondstand: Zeitpunkt ausserhalb des berechenbaren Bereichs.");
    }
    return t;
}

// The context of an observer at an instant: CIRS orientation, Earth rotation, the place.
struct Observer {
    eraASTROM astrom{};
    Vector place{};  // geocentric position of the observer in CIRS, AU
};

Observer observerAt(const ObserverSite& site, const Instants& t) {
    Observer o;
    double equationOfOrigins = 0;
    const double longitude = site.longitude * radiansPerDegree;
    const double latitude = site.latitude * radiansPerDegree;
    // Pressure 0 switches refraction off.
    if (eraApco13(t.utc1, t.utc2, 0.0, longitude, latitude, site.elevation, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                  &o.astrom, &equationOfOrigins) < 0) {
        throw Error("Sonnen- und Mondstand: Zeitpunkt ausserhalb des berechenbaren Bereichs.");
    }
    double pv[2][3];
    const double earthRotation = o.astrom.eral - longitude;
    eraPvtob(longitude, latitude, site.elevation, 0.0, 0.0, 0.0, earthRotation, pv);
    for (int i = 0; i < 3; ++i) o.place[i] = pv[0][i] / ERFA_DAU;
    return o;
}

// Altitude in degrees of a body at a geocentric GCRS position (AU), seen from the observer:
// the topocentric direction matters for the moon, whose parallax reaches a degree.
double altitudeOf(const Vector& geocentric, Observer& o) {
    double p[3] = {geocentric[0], geocentric[1], geocentric[2]};
    double cirs[3];
    eraRxp(o.astrom.bpn, p, cirs);
    for (int i = 0; i < 3; ++i) cirs[i] -= o.place[i];
    double ri = 0, di = 0;
    eraC2s(cirs, &ri, &di);
    double azimuth = 0, zenith = 0, hourAngle = 0, declination = 0, rightAscension = 0;
    eraAtioq(ri, di, &o.astrom, &azimuth, &zenith, &hourAngle, &declination, &rightAscension);
    return 90.0 - zenith / radiansPerDegree;
}

Vector sunGeocentric(const Instants& t) {
    double heliocentric[2][3];
    double barycentric[2][3];
    eraEpv00(t.tt1, t.tt2, heliocentric, barycentric);
    return {-heliocentric[0][0], -heliocentric[0][1], -heliocentric[0][2]};
}

Vector moonGeocentric(const Instants& t) {
    double pv[2][3];
    eraMoon98(t.tt1, t.tt2, pv);
    return {pv[0][0], pv[0][1], pv[0][2]};
}

// The observer's frame for the instants around one night. Precession and nutation (the bulk of
// ERFA's work per instant) are taken once at the night's middle; each instant then only turns
// the Earth by its rotation angle. Within a day the frame so kept moves the sun's and the
// moon's altitude by well under an arcsecond, a small fraction of a second of time at a
// twilight boundary.
class NightFrame {
public:
    NightFrame(const ObserverSite& site, double middle)
        : site_(site), middle_(observerAt(site, instantsOf(middle))) {}

    Observer at(const Instants& t) const {
        Observer o = middle_;
        eraAper13(t.utc1, t.utc2, &o.astrom);  // UT1 taken as UTC, as above
        const double longitude = site_.longitude * radiansPerDegree;
        double pv[2][3];
        eraPvtob(longitude, site_.latitude * radiansPerDegree, site_.elevation, 0.0, 0.0, 0.0,
                 o.astrom.eral - longitude, pv);
        for (int i = 0; i < 3; ++i) o.place[i] = pv[0][i] / ERFA_DAU;
        return o;
    }

    double sunAltitude(double utc) const {
        const Instants t = instantsOf(utc);
        Observer o = at(t);
        return altitudeOf(sunGeocentric(t), o);
    }

    double moonAltitude(double utc) const {
        const Instants t = instantsOf(utc);
        Observer o = at(t);
        return altitudeOf(moonGeocentric(t), o);
    }

private:
    ObserverSite site_;
    Observer middle_;
};

double middleOf(const std::vector<double>& instants) {
    const auto [first, last] = std::minmax_element(instants.begin(), instants.end());
    return (*first + *last) / 2;
}

SkyPhase phaseOf(double altitude) {
    if (altitude >= 0) return SkyPhase::Day;
    if (altitude >= -6) return SkyPhase::Civil;
    if (altitude >= -12) return SkyPhase::Nautical;
    if (altitude >= -18) return SkyPhase::Astronomical;
    return SkyPhase::Night;
}

// The altitude where the phase changes between two neighbouring phases.
double boundaryBetween(SkyPhase a, SkyPhase b) {
    const int lower = std::max(static_cast<int>(a), static_cast<int>(b));
    return -6.0 * (lower - 1);
}

}  // namespace

double sunAltitude(const ObserverSite& site, double utc) {
    const Instants t = instantsOf(utc);
    Observer o = observerAt(site, t);
    return altitudeOf(sunGeocentric(t), o);
}

double moonAltitude(const ObserverSite& site, double utc) {
    const Instants t = instantsOf(utc);
    Observer o = observerAt(site, t);
    return altitudeOf(moonGeocentric(t), o);
}

double moonIllumination(double utc) {
    const Instants t = instantsOf(utc);
    const Vector sun = sunGeocentric(t);
    const Vector moon = moonGeocentric(t);
    double toSun[3], toEarth[3];
    for (int i = 0; i < 3; ++i) {
        toSun[i] = sun[i] - moon[i];
        toEarth[i] = -moon[i];
    }
    const double dot = toSun[0] * toEarth[0] + toSun[1] * toEarth[1] + toSun[2] * toEarth[2];
    const double cosPhase = dot / (eraPm(toSun) * eraPm(toEarth));
    return (1 + cosPhase) / 2;
}

std::vector<double> sunAltitudes(const ObserverSite& site, const std::vector<double>& instants) {
    std::vector<double> altitudes;
    if (instants.empty()) return altitudes;
    const NightFrame frame(site, middleOf(instants));
    altitudes.reserve(instants.size());
    for (double utc : instants) altitudes.push_back(frame.sunAltitude(utc));
    return altitudes;
}

std::vector<double> moonAltitudes(const ObserverSite& site, const std::vector<double>& instants) {
    std::vector<double> altitudes;
    if (instants.empty()) return altitudes;
    const NightFrame frame(site, middleOf(instants));
    altitudes.reserve(instants.size());
    for (double utc : instants) altitudes.push_back(frame.moonAltitude(utc));
    return altitudes;
}

std::vector<SkyInterval> skyPhases(const ObserverSite& site, double start, double end) {
    std::vector<SkyInterval> phases;
    if (!(end > start)) return phases;
    const NightFrame frame(site, (start + end) / 2);
    const auto sunAltitude = [&frame](double utc) { return frame.sunAltitude(utc); };
    // Sampled every five minutes, each change then narrowed to a second: a phase shorter than
    // the step near the pole's grazing sun may be missed, which the shading can afford.
    constexpr double step = 300;
    double previousTime = start;
    SkyPhase previous = phaseOf(sunAltitude(start));
    phases.push_back({start, end, previous});
    for (double time = std::min(start + step, end);; time = std::min(time + step, end)) {
        SkyPhase current = phaseOf(sunAltitude(time));
        while (current != previous) {
            // The boundary next to the previous phase, towards the current one.
            const int direction = static_cast<int>(current) > static_cast<int>(previous) ? 1 : -1;
            const SkyPhase next = static_cast<SkyPhase>(static_cast<int>(previous) + direction);
            const double threshold = boundaryBetween(previous, next);
            double low = previousTime;
            double high = time;
            const bool falling = direction > 0;
            while (high - low > 1) {
                const double middle = (low + high) / 2;
                const double altitude = sunAltitude(middle);
                if ((altitude < threshold) == falling) {
                    high = middle;
                } else {
                    low = middle;
                }
            }
            phases.back().end = high;
            phases.push_back({high, end, next});
            previous = next;
            previousTime = high;
        }
        previousTime = time;
        if (time >= end) break;
    }
    return phases;
}


}  // namespace sqm
