#include "clock/night_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "clock/twilight_model.h"
#include "sky/sun_moon.h"

namespace sqm::test {
namespace {

class Noise {
public:
    explicit Noise(unsigned seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    double gaussian(double sigma) {
        const double u1 = (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
        const double u2 = (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
        return sigma * std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
};

// The sky's brightness (mag/arcsec²) at each instant: a dark sky of 21.2, brightened by the
// sun above -18 degrees, by the moon with its phase and altitude and by a cloud.
std::vector<double> skyAt(const NightSettings& settings, const std::vector<double>& instants) {
    // The sun and the moon on a five-minute table, read between its points: their altitudes
    // bend far too slowly for that to matter, and it keeps a generated night quick.
    const auto [low, high] = std::minmax_element(instants.begin(), instants.end());
    const double tableStart = *low - 600, step = 300;
    std::vector<double> table;
    for (double t = tableStart; t <= *high + 900; t += step) table.push_back(t);
    std::vector<double> sunTable, moonTable;
    // In pieces of a few hours: the altitudes are computed for instants within about a day.
    for (std::size_t begin = 0; begin < table.size(); begin += 72) {
        const std::vector<double> piece(table.begin() + static_cast<std::ptrdiff_t>(begin),
                                        table.begin() + static_cast<std::ptrdiff_t>(std::min(table.size(), begin + 72)));
        const std::vector<double> s = sunAltitudes(settings.site, piece);
        const std::vector<double> m = moonAltitudes(settings.site, piece);
        sunTable.insert(sunTable.end(), s.begin(), s.end());
        moonTable.insert(moonTable.end(), m.begin(), m.end());
    }
    std::vector<double> sun, moon;
    for (double t : instants) {
        const double position = (t - tableStart) / step;
        const auto i = static_cast<std::size_t>(position);
        const double f = position - static_cast<double>(i);
        sun.push_back(sunTable[i] + f * (sunTable[i + 1] - sunTable[i]));
        moon.push_back(moonTable[i] + f * (moonTable[i + 1] - moonTable[i]));
    }
    const double illumination = moonIllumination(settings.day + 86400);
    std::vector<double> sky(instants.size());
    for (std::size_t i = 0; i < instants.size(); ++i) {
        double flux = std::pow(10.0, -0.4 * (21.2 - 0.6 * std::max(0.0, sun[i] + 18)));
        if (settings.naturalSky) {
            const double hours = (instants[i] - settings.day) / 3600;
            const double floor = settings.townDimsAt && hours >= *settings.townDimsAt ? settings.floor + 1 : settings.floor;
            double sunFlux = sun[i] < 0 ? fluxOf(naturalTwilight(sun[i]) + settings.twilightLevel) : fluxOf(5);
            const bool rising = hours > 24 - settings.site.longitude / 15;  // after local midnight: dawn
            if ((rising ? settings.cloudyDawn : settings.cloudyDusk) && sun[i] > -15) {
                // Banks of cloud every few minutes, dimming the sun's light by up to two magnitudes.
                const double minutes = (instants[i] - settings.day) / 60;
                sunFlux *= fluxOf(1 + std::sin(minutes / 2.3) + 0.6 * std::sin(minutes / 0.9));
            }
            flux = sunFlux + fluxOf(floor);
        }
        if (settings.moon) flux += illumination * std::max(0.0, std::sin(moon[i] * 3.141592653589793 / 180)) * std::pow(10.0, -0.4 * 18.0);
        if (settings.cloudAt) {
            const double minutes = (instants[i] - settings.day - *settings.cloudAt * 3600) / 60;
            flux += std::pow(10.0, -0.4 * 20.0) * std::exp(-minutes * minutes / (2 * 15.0 * 15.0));
        }
        sky[i] = -2.5 * std::log10(flux);
    }
    return sky;
}

}  // namespace

Night makeNight(const NightSettings& settings) {
    Noise noise(settings.seed);
    Night night;
    night.site = settings.site;
    Plan& plan = night.plan;
    plan.options.clockCorrectionMinutes = settings.inUse;

    // The meter reads the true sky at true instants; its clock stamps them `correction` minutes
    // early, and the plan adds the correction in use.
    std::vector<double> logInstants;
    for (double t = settings.day + settings.logFrom * 3600; t <= settings.day + settings.logTo * 3600; t += settings.logStep) {
        logInstants.push_back(t);
    }
    const std::vector<double> logSky = skyAt(settings, logInstants);
    for (std::size_t i = 0; i < logInstants.size(); ++i) {
        double stampError = settings.correction;
        if (settings.jumpAt && logInstants[i] >= settings.day + *settings.jumpAt * 3600) stampError += settings.jump;
        Measurement reading;
        reading.utc = logInstants[i] - stampError * 60 + settings.inUse * 60;
        reading.mpsas = logSky[i] + noise.gaussian(settings.logNoise);
        plan.measurements.readings.push_back(reading);
    }

    std::vector<double> starts;
    for (double t = settings.day + settings.imagesFrom * 3600; t <= settings.day + settings.imagesTo * 3600;
         t += settings.cadence * 60) {
        starts.push_back(t);
    }
    std::vector<double> ends, middles;
    for (double start : starts) {
        ends.push_back(start + settings.exposure);
        middles.push_back(start + settings.exposure / 2);
    }
    const std::vector<double> endSky = skyAt(settings, ends);
    const std::vector<double> middleSky = skyAt(settings, middles);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t folder = i % settings.zeroPoints.size();
        PlanItem item;
        item.source = "/night/filter" + std::to_string(folder) + "/light_" + std::to_string(i) + ".fits";
        item.status = ItemStatus::Ready;
        // The plan's default reference, the exposure's middle, as the images' clock has it.
        item.exposureTime = middles[i] + settings.imageClock * 60;
        if (settings.exposure > 0) item.exposureSeconds = settings.exposure;
        item.headerSkyValue = std::round((endSky[i] + noise.gaussian(settings.headerNoise)) * 100) / 100;
        item.headerSkyKeyword = "MPSAS";
        plan.items.push_back(item);
        const double seconds = settings.exposure > 0 ? settings.exposure : 1;
        const double signal = seconds * std::pow(10.0, -0.4 * (middleSky[i] - settings.zeroPoints[folder]));
        night.backgrounds.push_back(
            ImageBackground{i, settings.pedestal + signal * (1 + noise.gaussian(settings.backgroundNoise))});
    }
    // A folder row, as a preview has them: never an image to compare.
    PlanItem folder;
    folder.source = "/night/filter0";
    folder.isFolder = true;
    plan.items.push_back(folder);
    return night;
}

}  // namespace sqm::test
