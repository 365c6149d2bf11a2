// Generated nights for the scale benchmarks: one device log and many small FITS images in
// object folders with filter folders below them, written once per size and reused by every
// benchmark program that finds them complete. Also the process's memory figures.
#pragma once

#include <algorithm>
#include <chrono>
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

    void write(const fs::path& path, std::uint64_t index) {
        const sqm::UtcFields f =
            sqm::utcFields(nightStartUtc() + static_cast<double>(index % logSteps) * stepSeconds);
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                      f.second);
        std::memcpy(buffer_.data() + dateOffset_, date, 19);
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
        writer.write(result.objectFolders[object] / filter / fileName, i);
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
