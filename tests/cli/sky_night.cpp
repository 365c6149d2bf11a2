#include "sky_night.h"

#include "sky/sun_moon.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"
#include "support/xisf_builder.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sqm::test {

namespace {

constexpr ObserverSite vienna{48.2083, 16.3731, 0};
constexpr double march9 = 1709942400;  // 2024-03-09 00:00 UTC
constexpr double hour = 3600;
constexpr double exposure = 60;
constexpr int imageCount = 48;
constexpr double imageInterval = 150;

// A deterministic noise in [-1, 1], so every run writes the same night.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    std::uint32_t state_;
};

// The sky as a flux relative to one of 21 mag/arcsec^2: a dark sky and the twilight, about
// 0.85 mag brighter per degree the sun rises, 7.9 mag at sunset.
double skyFlux(double utc) {
    const double sun = sunAltitude(vienna, utc);
    return 1.0 + std::pow(10.0, -0.4 * (7.9 - 0.85 * sun - 21.0));
}

std::string two(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// "dd.mm.yyyy;HH:MM:SS" of a UTC instant as the meter shows it in Central European winter time.
std::string meterStamp(double utc) {
    using namespace std::chrono;
    const auto local = sys_seconds(seconds(static_cast<long long>(std::llround(utc + hour))));
    const auto day = floor<days>(local);
    const year_month_day date(day);
    const hh_mm_ss time(local - day);
    return two(static_cast<int>(static_cast<unsigned>(date.day()))) + "." +
           two(static_cast<int>(static_cast<unsigned>(date.month()))) + "." +
           std::to_string(static_cast<int>(date.year())) + ";" + two(static_cast<int>(time.hours().count())) + ":" +
           two(static_cast<int>(time.minutes().count())) + ":" + two(static_cast<int>(time.seconds().count()));
}

std::string isoStamp(double utc) {
    std::string stamp = meterStamp(utc - hour);  // dd.mm.yyyy;HH:MM:SS in UTC
    return stamp.substr(6, 4) + "-" + stamp.substr(3, 2) + "-" + stamp.substr(0, 2) + "T" + stamp.substr(11) + ".000";
}

std::string decimal(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void writeLog(const std::filesystem::path& path, const SkyNight& night, double first, double last) {
    Noise noise(11);
    std::string csv = "date;time;mpsas\r\n";
    for (double utc = first; utc <= last; utc += 60) {
        std::string value = decimal(modelSky(utc) + 0.01 * noise.next(), "%.2f");
        value[value.find('.')] = ',';
        csv += meterStamp(utc + 60 * night.meterClockAheadMinutes) + ";" + value + "\r\n";
    }
    writeFile(path, csv);
}

// 32 x 32 pixels of 16 bits: a camera pedestal of 500, the sky at the filter's rate, noise, a
// star and a hot pixel.
std::vector<double> pixels(double background, int seed) {
    constexpr int side = 32;
    Noise noise(static_cast<std::uint32_t>(1000 + seed));
    std::vector<double> values;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double value = background + std::sqrt(background) * noise.next();
            const double r2 = (x - 20.3) * (x - 20.3) + (y - 11.6) * (y - 11.6);
            value += 9000 * std::exp(-r2 / 3.0);
            if (x == 5 && y == 27) value = 40000;
            values.push_back(static_cast<double>(std::lround(std::fmin(std::fmax(value, 0.0), 65535.0))));
        }
    }
    return values;
}

// The pixels as a FITS data unit stores them: big-endian, around BZERO.
std::string fitsData(const std::vector<double>& values) {
    std::string data;
    for (const double value : values) {
        const long stored = std::lround(value) - 32768;
        data += static_cast<char>((stored >> 8) & 0xff);
        data += static_cast<char>(stored & 0xff);
    }
    return data;
}

}  // namespace

double modelSky(double utc) { return 21.0 - 2.5 * std::log10(skyFlux(utc)); }

void writeSkyNight(const std::filesystem::path& folder, const SkyNight& night) {
    // Half the images from 17:50 UTC (the sun about 10 degrees down) into the night, half from
    // 03:30 UTC toward the dawn: a twilight is close to an exponential in time, which a shift
    // and a filter's zero point can nearly trade for each other; dusk and dawn together cannot.
    // Otherwise all of them from 20:30 UTC, in the dark.
    std::vector<double> starts;
    for (int n = 0; n < imageCount; ++n) {
        const bool dawn = night.imagesInTwilight && n >= imageCount / 2;
        const double block = !night.imagesInTwilight ? 20 * hour + 30 * 60 : dawn ? 27 * hour + 30 * 60 : 17 * hour + 50 * 60;
        starts.push_back(march9 + block + (dawn ? n - imageCount / 2 : n) * imageInterval);
    }
    if (night.twilightInLog) {
        writeLog(folder / "sqm.csv", night, march9 + 16 * hour + 20 * 60, march9 + 29 * hour + 50 * 60);
    } else {
        writeLog(folder / "sqm.csv", night, starts.front() - 600, starts.back() + exposure + 600);
    }

    const char* filters[] = {"Red", "Green", "Blue"};
    const double rates[] = {1.6, 2.0, 1.2};  // counts per second from a 21 mag sky
    Noise cardNoise(13);
    for (int n = 0; n < imageCount; ++n) {
        const double start = starts[n];
        std::vector<std::pair<std::string, std::string>> keywords{
            {"OBJECT", fitsString("M42")},  {"FILTER", fitsString(filters[n % 3])},
            {"DATE-OBS", fitsString(isoStamp(start))}, {"TIMESYS", fitsString("UTC")}, {"EXPTIME", "60.0"}};
        if (night.siteCards) {
            keywords.emplace_back("SITELAT", "48.2083");
            keywords.emplace_back("SITELONG", "16.3731");
        }
        if (night.mpsasCards) {
            keywords.emplace_back("MPSAS", decimal(modelSky(start + exposure) + 0.02 * cardNoise.next(), "%.2f"));
        }
        const double background = 500 + rates[n % 3] * exposure * skyFlux(start + exposure / 2);
        const std::string name = std::string(filters[n % 3]) + "_" + two(n / 3 + 1);
        const std::filesystem::path folderOf = folder / "M42" / filters[n % 3];
        if (night.xisf) {
            XisfSpec spec;
            spec.keywords = keywords;
            XisfPixels image;
            image.geometry = "32:32:1";
            image.values = pixels(background, n);
            image.codec = XisfCodec::Lz4hc;
            image.shuffled = true;
            spec.pixels = image;
            writeFile(folderOf / (name + ".xisf"), xisfFile(spec));
            continue;
        }
        std::vector<std::string> cards{card("BZERO", "32768"), card("BSCALE", "1")};
        for (const auto& [keyword, value] : keywords) cards.push_back(card(keyword, value));
        writeFile(folderOf / (name + ".fits"), fitsFile({{concat(primaryCards(16, {32, 32}), cards), fitsData(pixels(background, n))}}));
    }
}

}  // namespace sqm::test
