// Generated nights for the scale benchmarks: one device log and many small FITS images in
// object folders with filter folders below them, written once per size and reused by every
// benchmark program that finds them complete. Also the process's memory figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "memory_figures.h"
#include "time/instant.h"


namespace sqm::bench {

namespace fs = std::filesystem;

inline constexpr std::size_t fitsBlock = 2880;
inline constexpr int filterCount = 4;
inline constexpr const char* filterNames[filterCount] = {"L", "R", "G", "B"};
// One reading every 10 s through ten hours; images reuse these instants, so the log is the same
// for every size and only the number of images changes between runs.
inline constexpr int logSteps = 3600;
inline constexpr int stepSeconds = 10;

// 2024-02-01 18:00:00 UTC, 19:00:00 on the log's Central European winter clock.
inline double nightStartUtc() { return static_cast<double>(sqm::daysFromCivil(2024, 2, 1)) * 86400.0 + 18 * 3600.0; }

// The folder all generated data lives in: VELMORA_BENCH_DATA when the caller (scripts/bench-scale.sh)
// gives one and keeps it between programs, else a folder of this process removed at exit.
class DataRoot {
public:
    DataRoot() {
        if (const char* given = std::getenv("VELMORA_BENCH_DATA"); given != nullptr && *given != '\0') {
            path_ = given;
        } else {
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            path_ = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(now));
            owned_ = true;
        }
        fs::create_directories(path_);
        path_ = fs::canonical(path_);
    }
    ~DataRoot() {
        std::error_code ignored;
        if (owned_) fs::remove_all(path_, ignored);
    }
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool owned_ = false;
};

inline DataRoot& dataRoot() {
    static DataRoot root;
    return root;
}

inline std::string card(const std::string& keyword, const std::string& value) {
    std::string text = keyword;
    text.resize(8, ' ');
    text += "= ";
    if (value.size() < 20) text += std::string(20 - value.size(), ' ');
    text += value;
    text.resize(80, ' ');
    return text;
}

// A primary header of exactly headerBlocks blocks for a 16-bit image of width x height, with
// DATE-OBS, EXPTIME and FILTER and blank-valued history cards as filler.
inline std::string headerTemplate(int headerBlocks, std::uint64_t width, std::uint64_t height) {
    std::vector<std::string> cards = {
        card("SIMPLE", "T"),
        card("BITPIX", "16"),
        card("NAXIS", "2"),
        card("NAXIS1", std::to_string(width)),
        card("NAXIS2", std::to_string(height)),
        card("DATE-OBS", "'2024-02-01T18:00:00'"),
        card("EXPTIME", "60."),
        card("FILTER", "'L       '"),
        card("INSTRUME", "'Bench camera'"),
    };
    const std::size_t wanted = static_cast<std::size_t>(headerBlocks) * 36 - 1;  // the END card ends the last block
    for (std::size_t i = cards.size(); i < wanted; ++i) {
        std::string history = "HISTORY filler card " + std::to_string(i);
        history.resize(80, ' ');
        cards.push_back(history);
    }
    std::string text;
    for (const std::string& c : cards) text += c;
    std::string end = "END";
    end.resize(80, ' ');
    text += end;
    text.resize(static_cast<std::size_t>(headerBlocks) * fitsBlock, ' ');
    return text;
}

// A value card as capture programs write it: a string left-aligned from column 11, anything else
// right-aligned to column 30, then " / " and the comment, all cut to 80 characters.
inline std::string commentedCard(const std::string& keyword, const std::string& value, const std::string& comment) {
    std::string text = keyword;
    if (value.front() == '\'') {
        text.resize(8, ' ');
        text += "= " + value;
    } else {
        text = card(keyword, value);
    }
    text.resize(std::max<std::size_t>(30, 10 + value.size()));
    text += " / " + comment;
    text.resize(80, ' ');
    return text;
}

inline std::string quoted(const std::string& text) {
    std::string padded = text;
    if (padded.size() < 8) padded.resize(8, ' ');
    return "'" + padded + "'";
}

inline std::string fixed(double value, int decimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The primary header a capture program writes for one light frame of a 16-bit mono camera on a
// goto mount with a filter wheel, a focuser and a weather station: 60 value cards with their
// comments and END, two blocks (5,760 bytes). Most cards are the same through a night; those
// that follow the frame change the way real ones do: the times to the millisecond, the sensor
// and focuser temperatures, the focuser position after each refocus, the pointing with its
// guiding and dithering noise, altitude, azimuth and airmass as the target moves, and the
// weather. index counts the frames of the night; the same index gives the same header.
inline std::string captureHeader(std::uint64_t index, double utc, const std::string& filter, std::uint64_t width,
                                 std::uint64_t height) {
    // A small hash of the index and a salt: the frame's own noise, the same on every run.
    const auto noise = [index](std::uint64_t salt) {
        std::uint64_t x = (index + 1) * 0x9E3779B97F4A7C15ull ^ (salt * 0xBF58476D1CE4E5B9ull);
        x ^= x >> 31;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 29;
        return static_cast<double>(x % 2000001) / 1000000.0 - 1.0;  // -1 .. 1
    };
    const double hours = static_cast<double>(index % logSteps) * stepSeconds / 3600.0;  // into the night
    const double millis = std::floor((noise(1) + 1) * 499.5);
    const auto dateText = [millis](double instant) {
        const sqm::UtcFields f = sqm::utcFields(instant);
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", f.year, f.month, f.day, f.hour,
                      f.minute, f.second, static_cast<int>(millis));
        return std::string(text);
    };
    const double altitude = 20.0 + 38.0 * std::sin(hours / 10.0 * 3.14159265358979) + noise(2) * 0.01;
    const double airmass = 1.0 / std::sin((altitude + 244.0 / (165.0 + 47.0 * std::pow(altitude, 1.1))) *
                                          3.14159265358979 / 180.0);
    const double ambient = 4.0 - 0.6 * hours + noise(3) * 0.2;
    const double humidity = 70.0 + 2.5 * hours + noise(4) * 1.5;
    const std::uint64_t refocus = index / 240;  // a focus run every 40 minutes or on a filter change
    const double focuserTemperature = ambient + 0.8 + noise(5) * 0.1;
    const std::string pierSide = hours < 4.6 ? "East" : "West";

    std::vector<std::string> cards = {
        commentedCard("SIMPLE", "T", "C# FITS"),
        commentedCard("BITPIX", "16", "Number of bits per data pixel"),
        commentedCard("NAXIS", "2", "Dimensionality"),
        commentedCard("NAXIS1", std::to_string(width), "Length of data axis 1"),
        commentedCard("NAXIS2", std::to_string(height), "Length of data axis 2"),
        commentedCard("EXTEND", "T", "Extensions are permitted"),
        commentedCard("BZERO", "32768", "offset data range to that of unsigned short"),
        commentedCard("BSCALE", "1", "default scaling factor"),
        commentedCard("IMAGETYP", quoted("LIGHT"), "Type of exposure"),
        commentedCard("EXPOSURE", "300.0", "[s] Exposure duration"),
        commentedCard("EXPTIME", "300.0", "[s] Exposure duration"),
        commentedCard("DATE-LOC", quoted(dateText(utc + 3600.0)), "Time of observation (local)"),
        commentedCard("DATE-OBS", quoted(dateText(utc)), "Time of observation (UTC)"),
        commentedCard("DATE-AVG", quoted(dateText(utc + 150.0)), "Averaged midpoint time (UTC)"),
        commentedCard("XBINNING", "1", "X axis binning factor"),
        commentedCard("YBINNING", "1", "Y axis binning factor"),
        commentedCard("GAIN", "100", "Sensor gain"),
        commentedCard("OFFSET", "50", "Sensor gain offset"),
        commentedCard("EGAIN", "0.250000002980232", "[e-/ADU] Electrons per A/D unit"),
        commentedCard("XPIXSZ", "3.76", "[um] Pixel X axis size"),
        commentedCard("YPIXSZ", "3.76", "[um] Pixel Y axis size"),
        commentedCard("INSTRUME", quoted("ZWO ASI2600MM Pro"), "Imaging instrument name"),
        commentedCard("SET-TEMP", "-10.0", "[degC] CCD temperature setpoint"),
        commentedCard("CCD-TEMP", fixed(-10.0 + noise(6) * 0.15, 1), "[degC] CCD temperature"),
        commentedCard("READOUTM", quoted("Normal"), "Sensor readout mode"),
        commentedCard("USBLIMIT", "40", "Camera-specific USB setting"),
        commentedCard("TELESCOP", quoted("Sky-Watcher Esprit 100ED"), "Name of telescope"),
        commentedCard("FOCALLEN", "550.0", "[mm] Focal length"),
        commentedCard("FOCRATIO", "5.5", "Focal ratio"),
        commentedCard("RA", fixed(83.8220833333333 + noise(7) * 0.002, 13), "[deg] RA of telescope"),
        commentedCard("DEC", fixed(-5.39111111111111 + noise(8) * 0.002, 14), "[deg] Declination of telescope"),
        commentedCard("CENTALT", fixed(altitude, 13), "[deg] Altitude of telescope"),
        commentedCard("CENTAZ", fixed(110.0 + hours * 15.7 + noise(9) * 0.01, 13), "[deg] Azimuth of telescope"),
        commentedCard("AIRMASS", fixed(airmass, 14), "Airmass at frame center (Gueymard 1993)"),
        commentedCard("PIERSIDE", quoted(pierSide), "Telescope pointing state"),
        commentedCard("SITEELEV", "512.0", "[m] Observation site elevation"),
        commentedCard("SITELAT", "48.1371666666667", "[deg] Observation site latitude"),
        commentedCard("SITELONG", "11.5753888888889", "[deg] Observation site longitude"),
        commentedCard("FWHEEL", quoted("ZWO EFW"), "Filter Wheel name"),
        commentedCard("FILTER", quoted(filter), "Active filter name"),
        commentedCard("FOCNAME", quoted("ZWO EAF"), "Focusing equipment name"),
        commentedCard("FOCPOS", std::to_string(31250 + refocus * 7 % 180), "[step] Focuser position"),
        commentedCard("FOCUSPOS", std::to_string(31250 + refocus * 7 % 180), "[step] Focuser position"),
        commentedCard("FOCUSSZ", "2.5", "[um] Focuser step size"),
        commentedCard("FOCTEMP", fixed(focuserTemperature, 2), "[degC] Focuser temperature"),
        commentedCard("FOCUSTEM", fixed(focuserTemperature, 2), "[degC] Focuser temperature"),
        commentedCard("OBJECT", quoted("M 42"), "Name of the object of interest"),
        commentedCard("OBJCTRA", quoted("05 35 17"), "[H M S] RA of imaged object"),
        commentedCard("OBJCTDEC", quoted("-05 23 28"), "[D M S] Declination of imaged object"),
        commentedCard("OBJCTROT", "87.42", "[deg] planned rotation of imaged object"),
        commentedCard("CLOUDCVR", fixed(std::max(0.0, 8.0 + noise(10) * 8.0), 2), "[percentage] Cloud covered sky"),
        commentedCard("DEWPOINT", fixed(ambient - 4.5 + noise(11) * 0.3, 2), "[degC] Dew point"),
        commentedCard("HUMIDITY", fixed(humidity, 2), "[percent] Relative humidity"),
        commentedCard("PRESSURE", fixed(1013.2 - 0.15 * hours + noise(12) * 0.2, 2), "[hPa] Air pressure"),
        commentedCard("SKYTEMP", fixed(-18.0 - hours * 0.4 + noise(13) * 0.5, 2), "[degC] Sky temperature"),
        commentedCard("AMBTEMP", fixed(ambient, 2), "[degC] Ambient air temperature"),
        commentedCard("WINDDIR", fixed(240.0 + noise(14) * 40.0, 2), "[deg] Wind direction: 0=N, 180=S, 90=E, 270=W"),
        commentedCard("WINDSPD", fixed(std::max(0.0, 7.0 + noise(15) * 6.0), 2), "[kph] Wind speed"),
        commentedCard("EQUINOX", "2000.0", "Equinox of celestial coordinate system"),
        commentedCard("SWCREATE", quoted("N.I.N.A. 3.1.2.9001"), "Software that created this file"),
    };
    std::string text;
    for (const std::string& c : cards) text += c;
    std::string end = "END";
    end.resize(80, ' ');
    text += end;
    text.resize(2 * fitsBlock, ' ');
    return text;
}

// Writes count images from one template. Image i gets a DATE-OBS on the log's grid and its
// index in the first data bytes, so no two images hash alike. Only writtenBytes of each file are
// written; the file is then extended to fileBytes (the rest reads as zeros and stays a hole on
// disk: the reading path never gets that far, and writing gigabytes of zeros would only load the
// shared disk).
struct ImageSet {
    int headerBlocks = 2;
    std::uint64_t width = 128;
    std::uint64_t height = 256;  // 64 KiB of 16-bit data
    std::size_t writtenBytes = 0;  // 0: the whole file
    // Each image's own capture-program header (captureHeader, two blocks) in place of the
    // template's filler cards.
    bool captureHeaders = false;
};

inline std::uint64_t fileBytesOf(const ImageSet& set) {
    const std::uint64_t data = set.width * set.height * 2;
    return static_cast<std::uint64_t>(set.headerBlocks) * fitsBlock + (data + fitsBlock - 1) / fitsBlock * fitsBlock;
}

class ImageWriter {
public:
    explicit ImageWriter(const ImageSet& set) : set_(set) {
        const std::uint64_t fileBytes = fileBytesOf(set);
        const std::size_t written = set.writtenBytes == 0 ? static_cast<std::size_t>(fileBytes)
                                                          : std::min<std::size_t>(set.writtenBytes, fileBytes);
        buffer_ = headerTemplate(set.headerBlocks, set.width, set.height);
        dateOffset_ = buffer_.find("'2024-02-01T18:00:00'") + 1;
        dataOffset_ = buffer_.size();
        buffer_.resize(written);
        for (std::size_t i = dataOffset_; i < buffer_.size(); ++i) {
            buffer_[i] = static_cast<char>((i * 2654435761u) >> 13);
        }
    }

    void write(const fs::path& path, std::uint64_t index, const std::string& filter) {
        const double utc = nightStartUtc() + static_cast<double>(index % logSteps) * stepSeconds;
        if (set_.captureHeaders) {
            const std::string header = captureHeader(index, utc, filter, set_.width, set_.height);
            std::memcpy(buffer_.data(), header.data(), std::min(header.size(), dataOffset_));
        } else {
            const sqm::UtcFields f = sqm::utcFields(utc);
            char date[32];
            std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                          f.minute, f.second);
            std::memcpy(buffer_.data() + dateOffset_, date, 19);
        }
        if (buffer_.size() >= dataOffset_ + sizeof index) std::memcpy(buffer_.data() + dataOffset_, &index, sizeof index);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) throw std::runtime_error("cannot create " + path.string());
        const bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), file) == buffer_.size();
        if (std::fclose(file) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
        const std::uint64_t fileBytes = fileBytesOf(set_);
        if (buffer_.size() < fileBytes) fs::resize_file(path, fileBytes);
    }

private:
    ImageSet set_;
    std::string buffer_;
    std::size_t dateOffset_ = 0;
    std::size_t dataOffset_ = 0;
};

// The meter's log for the night: day.month.year, local time, value with decimal comma.
inline void writeLog(const fs::path& path) {
    std::string text = "Date;Time;MPSAS;Temp\r\n";
    const double localStart = nightStartUtc() + 3600.0;
    char row[64];
    for (int i = -2; i < logSteps + 8; ++i) {
        const sqm::UtcFields f = sqm::utcFields(localStart + static_cast<double>(i) * stepSeconds);
        const int hundredths = 1800 + (i + 2) % 400;
        std::snprintf(row, sizeof row, "%02d.%02d.%04d;%02d:%02d:%02d;%d,%02d;%d.5\r\n", f.day, f.month, f.year, f.hour,
                      f.minute, f.second, hundredths / 100, hundredths % 100, i % 20 - 5);
        text += row;
    }
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct Night {
    fs::path folder;                   // holds the log and the object folders
    fs::path log;
    std::vector<fs::path> objectFolders;
    std::uint64_t images = 0;
};

// images spread evenly over objects object folders, each with four filter folders; written
// once, reused while its marker file exists.
inline Night night(const std::string& name, std::uint64_t images, int objects, const ImageSet& set) {
    Night result;
    result.folder = dataRoot().path() / name;
    result.log = result.folder / "lumerix.csv";
    result.images = images;
    for (int o = 0; o < objects; ++o) {
        char objectName[16];
        std::snprintf(objectName, sizeof objectName, "Obj%02d", o);
        result.objectFolders.push_back(result.folder / objectName);
    }
    const fs::path marker = result.folder / "complete";
    if (fs::exists(marker)) return result;

    std::error_code ignored;
    fs::remove_all(result.folder, ignored);
    fs::create_directories(result.folder);
    writeLog(result.log);
    ImageWriter writer(set);
    for (int o = 0; o < objects; ++o) {
        for (const char* filter : filterNames) fs::create_directories(result.objectFolders[o] / filter);
    }
    for (std::uint64_t i = 0; i < images; ++i) {
        const std::uint64_t object = i % static_cast<std::uint64_t>(objects);
        const std::uint64_t inObject = i / static_cast<std::uint64_t>(objects);
        const char* filter = filterNames[inObject % filterCount];
        char fileName[48];
        std::snprintf(fileName, sizeof fileName, "M42_%s_%07llu.fits", filter,
                      static_cast<unsigned long long>(inObject));
        writer.write(result.objectFolders[object] / filter / fileName, i, filter);
    }
    std::ofstream(marker) << images << "\n";
    return result;
}

// The night of small images (default ImageSet) in smallNightObjectFolders object folders, made
// once per size and shared by every case of the program that asks for that size.
inline constexpr int smallNightObjectFolders = 10;
inline const Night& smallNight(std::uint64_t images) {
    static std::map<std::uint64_t, Night> nights;
    auto found = nights.find(images);
    if (found == nights.end()) {
        found = nights.emplace(images, night("small-" + std::to_string(images), images, smallNightObjectFolders,
                                             ImageSet{}))
                    .first;
    }
    return found->second;
}

// The night of captureNightObjectFolders object folders whose images carry capture-program headers
// (captureHeader). Only the headers and the first data block are written; the rest of each
// image is a hole, so a hundred thousand of them take little disk.
inline constexpr int captureNightObjectFolders = 10;
inline const Night& captureNight(std::uint64_t images) {
    static std::map<std::uint64_t, Night> nights;
    auto found = nights.find(images);
    if (found == nights.end()) {
        ImageSet set;
        set.captureHeaders = true;
        set.writtenBytes = 3 * fitsBlock;
        found = nights.emplace(images, night("capture-" + std::to_string(images), images, captureNightObjectFolders, set))
                    .first;
    }
    return found->second;
}

// Bytes the process has asked read() for so far (page cache or not).
inline double bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

}  // namespace sqm::bench
