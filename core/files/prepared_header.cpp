#include "files/prepared_header.h"

#include "base/error.h"
#include "platform/platform.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace sqm {

namespace fs = std::filesystem;

namespace {

constexpr int temporaryCandidates = 10000;

std::int64_t systemClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool nameIsFree(const fs::path& candidate) {
    std::error_code error;
    // Only a clear "nothing there" counts; a name the file system cannot answer for is taken.
    return fs::symlink_status(candidate, error).type() == fs::file_type::not_found;
}

}  // namespace

PreparedHeader::PreparedHeader(PreparedHeader&& other) noexcept
    : tempPath(std::exchange(other.tempPath, {})),
      tempStamp(std::exchange(other.tempStamp, {})),
      payloadHash(std::exchange(other.payloadHash, 0)) {}

PreparedHeader& PreparedHeader::operator=(PreparedHeader&& other) noexcept {
    if (this != &other) {
        discard();
        tempPath = std::exchange(other.tempPath, {});
        tempStamp = std::exchange(other.tempStamp, {});
        payloadHash = std::exchange(other.payloadHash, 0);
    }
    return *this;
}

void PreparedHeader::writeTemporary(const fs::path& target, const ContentWriter& writer) {
    writeTemporary(target, writer, systemClockNanoseconds());
}

void PreparedHeader::writeTemporary(const fs::path& target, const ContentWriter& writer,
                                    std::int64_t clockNanoseconds) {
    if (!writer) throw std::invalid_argument("writeTemporary needs a content writer");
    discard();

    // Beside the target, so the replace stays on the target's volume and is one atomic step.
    const fs::path folder = target.parent_path();
    const std::string prefix = ".Velmo-" + std::to_string(clockNanoseconds) + "-";
    fs::path candidate;
    for (int k = 0; k < temporaryCandidates && candidate.empty(); ++k) {
        fs::path name = folder / (prefix + std::to_string(k) + ".tmp");
        if (nameIsFree(name)) candidate = std::move(name);
    }
    if (candidate.empty()) throw Error("Keine freie temporaere Datei gefunden.");

    // Create-new protects against a file that appeared since the check above.
    DurableFile file(candidate, true);
    tempPath = candidate;
    writer(file);
    try {
        file.flush();
    } catch (const os::OsError&) {
        throw Error("Datei konnte nicht dauerhaft gesichert werden.");
    }
    file.close();
    tempStamp = fileStamp(tempPath);
}

void PreparedHeader::commit(const fs::path& target, const Stamp& expectedStamp) {
    if (tempPath.empty()) throw std::logic_error("commit without a prepared temporary file");
    if (fileStamp(target) != expectedStamp) {
        throw Error("FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");
    }
    try {
        os::replaceFile(tempPath, target);
    } catch (const os::OsError& error) {
        throw Error("Header konnte nicht atomar ersetzt werden (" + os::errorLabel(error.code()) + ").");
    }
    // The content now lives under the target's name and must never be deleted as temporary.
    tempPath.clear();
    os::durableStepDone();
}

void PreparedHeader::discard() noexcept {
    if (tempPath.empty()) return;
    os::removeFileQuietly(tempPath);
    tempPath.clear();
}

}  // namespace sqm
