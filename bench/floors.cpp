// The least work that velmora preview and velmora apply/undo can do on a night, measured on
// the very files the program is measured on (scripts/bench-suite.sh runs both and compares):
//
//   bench_floors preview OBJECT_FOLDER
//     For every image, three times: open, read the first 64 KiB, one FNV-1a pass, close.
//
//   bench_floors apply OBJECT_FOLDER
//     For every image: read it whole, one FNV-1a pass, write a copy beside it with one flush,
//     rename the copy over a file of the same size beside it (the previous image's copy), as
//     apply's rename of the rewritten image replaces the image and releases its old blocks; plus
//     the journal's flushes an apply makes: one flushed backup record of the header and two
//     flushed rows for each action (an image has two actions, its header rewrite and its rename;
//     every renamed folder one). The last copy of each folder is removed again so the folder is
//     left as it was; removals are timed and reported so the caller can take them out.
//
// The flushes are the product's own calls (the platform's durable open, write, flush, replace),
// so a floor flush costs exactly what a flush in velmora costs. Not a Google Benchmark program:
// one pass is the measurement, and the caller measures the whole process, as it measures velmora.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/hash.h"
#include "files/durable_file.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t previewBytes = 65536;
constexpr int previewPasses = 3;
constexpr std::size_t headerUnitBytes = 2880;

struct Night {
    std::vector<fs::path> images;
    std::uint64_t folders = 0;  // the object folder and every folder below it
};

Night scan(const fs::path& objectFolder) {
    Night night;
    night.folders = 1;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(objectFolder)) {
        if (entry.is_directory()) {
            ++night.folders;
        } else if (entry.is_regular_file() && entry.path().extension() == ".fits") {
            night.images.push_back(entry.path());
        }
    }
    std::sort(night.images.begin(), night.images.end());
    return night;
}

// Time spent on cleaning up, which the caller subtracts from its figures for the process.
struct Excluded {
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

class ExcludedStep {
public:
    explicit ExcludedStep(Excluded& excluded)
        : excluded_(excluded), wall_(std::chrono::steady_clock::now()), cpu_(std::clock()) {}
    ~ExcludedStep() {
        excluded_.wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        excluded_.cpuSeconds += static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC;
    }
    ExcludedStep(const ExcludedStep&) = delete;
    ExcludedStep& operator=(const ExcludedStep&) = delete;

private:
    Excluded& excluded_;
    std::chrono::steady_clock::time_point wall_;
    std::clock_t cpu_;
};

int previewFloor(const Night& night) {
    std::vector<unsigned char> buffer(previewBytes);
    std::uint64_t hashes = 0;
    for (const fs::path& path : night.images) {
        for (int pass = 0; pass < previewPasses; ++pass) {
            sqm::os::File in = sqm::os::File::openRead(path);
            const std::size_t got = in.readFully(buffer.data(), buffer.size());
            hashes ^= sqm::fnv1a(buffer.data(), got, sqm::fnvOffsetBasis);
            in.close();
        }
    }
    std::printf("images %zu reads %zu hash %016llx excluded_wall 0 excluded_cpu 0\n", night.images.size(),
                night.images.size() * previewPasses, static_cast<unsigned long long>(hashes));
    return 0;
}

// A journal row of about the length velmora writes: both names and a dozen short fields.
std::string row(std::uint64_t id, const fs::path& from, const fs::path& to) {
    return "3;RENAMED;" + std::to_string(id) + ";" + from.string() + ";" + to.string() +
           ";20.85;2024-03-09T21:14:05Z;2024-03-09T21:14:00Z;5.000;16779264;1710018845;1234567890123456789;"
           "Dateiname und FITS-Header aktualisiert; Bilddaten unveraendert.;file;16779264;1710018845;"
           "1234567890123456789;8;1234567890123456789\n";
}

class Journal {
public:
    Journal(const fs::path& rows, const fs::path& backup) : rows_(rows, true), backup_(backup, true) {
        backup_.writeAll("VELMOH1\n", 8);
        backup_.flush();
    }
    void writeRow(const std::string& line) {
        rows_.writeAll(line.data(), line.size());
        rows_.flush();
        ++rowCount;
    }
    void writeBackup(const unsigned char* header, std::size_t length) {
        unsigned char head[32] = {'H', 'E', 'A', 'D', 'E', 'R', '1', '\n'};
        backup_.writeAll(head, sizeof head);
        backup_.writeAll(header, length);
        backup_.flush();
        ++backupCount;
    }
    void close() {
        rows_.close();
        backup_.close();
    }

    std::uint64_t rowCount = 0;
    std::uint64_t backupCount = 0;

private:
    sqm::DurableFile rows_;
    sqm::DurableFile backup_;
};

int applyFloor(const fs::path& objectFolder, const Night& night) {
    Excluded excluded;
    const fs::path journalPath = objectFolder.parent_path() / ".floor-journal.csv";
    const fs::path backupPath = objectFolder.parent_path() / ".floor-journal.headers";
    {
        ExcludedStep cleanup(excluded);
        sqm::os::removeFileQuietly(journalPath);
        sqm::os::removeFileQuietly(backupPath);
    }

    Journal journal(journalPath, backupPath);
    std::vector<unsigned char> buffer;
    std::uint64_t hashes = 0;
    const std::uint64_t count = night.images.size();
    for (std::uint64_t i = 0; i < count; ++i) {
        const fs::path& path = night.images[i];
        sqm::os::File in = sqm::os::File::openRead(path);
        buffer.resize(static_cast<std::size_t>(in.size()));
        if (in.readFully(buffer.data(), buffer.size()) != buffer.size()) {
            std::fprintf(stderr, "short read: %s\n", path.string().c_str());
            return 1;
        }
        in.close();
        hashes ^= sqm::fnv1a(buffer.data(), buffer.size(), sqm::fnvOffsetBasis);

        const fs::path copy = path.parent_path() / (".floor-copy-" + path.filename().string());
        // The copy of the image before, when it lies in the same folder: a file of the same size
        // that this rename replaces.
        const fs::path renamed = path.parent_path() / ".floor-replaced.fits";
        // The header rewrite: its backup record and its planned row are durable before the copy.
        journal.writeBackup(buffer.data(), std::min(buffer.size(), headerUnitBytes));
        journal.writeRow(row(count + i, path, path));
        {
            sqm::DurableFile out(copy, true);
            out.writeAll(buffer.data(), buffer.size());
            out.flush();
        }
        sqm::os::replaceFile(copy, renamed);
        journal.writeRow(row(count + i, path, path));
        // The rename is a second action with its own planned and done rows.
        journal.writeRow(row(i, path, renamed));
        journal.writeRow(row(i, path, renamed));

        if (i + 1 == count || night.images[i + 1].parent_path() != path.parent_path()) {
            ExcludedStep cleanup(excluded);
            sqm::os::removeFileQuietly(renamed);
        }
    }
    for (std::uint64_t f = 0; f < night.folders; ++f) {
        journal.writeRow(row(count + f, objectFolder, objectFolder));
        journal.writeRow(row(count + f, objectFolder, objectFolder));
    }
    const std::uint64_t rows = journal.rowCount;
    const std::uint64_t records = journal.backupCount;
    {
        ExcludedStep cleanup(excluded);
        journal.close();
        sqm::os::removeFileQuietly(journalPath);
        sqm::os::removeFileQuietly(backupPath);
    }
    std::printf("images %llu folders %llu rows %llu backup_records %llu hash %016llx excluded_wall %.6f "
                "excluded_cpu %.6f\n",
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(night.folders),
                static_cast<unsigned long long>(rows), static_cast<unsigned long long>(records),
                static_cast<unsigned long long>(hashes), excluded.wallSeconds, excluded.cpuSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "preview" && std::string(argv[1]) != "apply")) {
        std::fprintf(stderr, "usage: bench_floors preview|apply OBJECT_FOLDER\n");
        return 2;
    }
    try {
        fs::path objectFolder = fs::absolute(argv[2]).lexically_normal();
        if (!objectFolder.has_filename()) objectFolder = objectFolder.parent_path();
        const Night night = scan(objectFolder);
        if (night.images.empty()) {
            std::fprintf(stderr, "no .fits images below %s\n", objectFolder.string().c_str());
            return 1;
        }
        return std::string(argv[1]) == "preview" ? previewFloor(night) : applyFloor(objectFolder, night);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_floors: %s\n", error.what());
        return 1;
    }
}
