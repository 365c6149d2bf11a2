#include "files/prepared_header.h"

#include "base/error.h"
#include "base/file_failure.h"
#include "base/utf8.h"
#include "platform/platform.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <string_view>
#include <vector>

namespace sqm {

namespace fs = std::filesystem;

namespace {

constexpr int temporaryCandidates = 10000;

std::int64_t systemClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const std::string temporaryPrefix = ".Velmo-";
const std::string temporarySuffix = ".tmp";


// A temporary name beside target that nothing has yet. Beside it, so the replace stays on the
// target's volume and is one atomic step.
fs::path freeTemporaryName(const fs::path& target, std::int64_t clockNanoseconds) {
    const fs::path folder = target.parent_path();
    const std::string prefix = temporaryPrefix + std::to_string(clockNanoseconds) + "-";
    for (int k = 0; k < temporaryCandidates; ++k) {
        fs::path name = folder / (prefix + std::to_string(k) + temporarySuffix);
        if (!os::nameTaken(name)) return name;
    }
    throw Error("Keine freie temporaere Datei gefunden.");
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

PreparedHeader::PreparedHeader(PreparedHeader&& other) noexcept
    : tempPath(std::exchange(other.tempPath, {})),
      tempStamp(std::exchange(other.tempStamp, {})),
      payloadHash(std::exchange(other.payloadHash, 0)),
      held_(std::move(other.held_)) {}

PreparedHeader& PreparedHeader::operator=(PreparedHeader&& other) noexcept {
    if (this != &other) {
        discard();
        tempPath = std::exchange(other.tempPath, {});
        tempStamp = std::exchange(other.tempStamp, {});
        payloadHash = std::exchange(other.payloadHash, 0);
        held_ = std::move(other.held_);
    }
    return *this;
}

// The user's protection and the file's other names are both beyond what a replace may touch.
void refuseProtectedFile(const fs::path& target) {
    const os::PathStatus status = os::linkStatus(target);
    if (status.writeProtected) {
        throw Error("Datei ist schreibgeschuetzt; FITS-Header bleibt unveraendert.");
    }
    if (status.kind == os::PathStatus::Kind::regular && status.linkCount > 1) {
        throw Error("Datei hat " + std::to_string(status.linkCount) +
                    " feste Links; ein neuer Header wuerde die anderen Namen beim alten Inhalt lassen. "
                    "FITS-Header bleibt unveraendert.");
    }
}

void PreparedHeader::writeTemporary(const fs::path& target, const ContentWriter& writer) {
    writeTemporary(target, writer, systemClockNanoseconds());
}

void PreparedHeader::writeTemporary(const fs::path& target, const ContentWriter& writer,
                                    std::int64_t clockNanoseconds) {
    if (!writer) throw std::invalid_argument("writeTemporary needs a content writer");
    discard();
    refuseProtectedFile(target);

    const fs::path candidate = freeTemporaryName(target, clockNanoseconds);
    // Create-new protects against a file that appeared since the name was found free.
    DurableFile file(candidate, true);
    tempPath = candidate;
    writer(file);
    // Everything the replacement must carry is set before its one flush: a power loss keeps
    // only what was flushed, and the rename that follows would otherwise publish a file whose
    // mode or owner never reached the disk.
    try {
        file.file().copyMetadataFrom(target);
    } catch (const os::OsError& error) {
        throw Error(fileFailure("Dateirechte konnten nicht uebernommen werden", error, target));
    }
    try {
        file.flush();
    } catch (const Error&) {
        // The temporary file's name means nothing to the user; the image's row names the image.
        throw Error(std::string(flushFailedText) + ".");
    }
    held_ = std::move(file.file());
    tempStamp = fileStamp(tempPath);
}

void PreparedHeader::commit(const fs::path& target, const Stamp& expectedStamp) {
    if (tempPath.empty()) throw std::logic_error("commit without a prepared temporary file");
    if (fileStamp(target) != expectedStamp) {
        throw Error("FITS-Datei wurde inzwischen veraendert; keine Header-Aktualisierung.");
    }
    held_.close();
    try {
        os::replaceFile(tempPath, target);
    } catch (const os::OsError& error) {
        // A failure reported after the rename: the content has moved to the target's name and
        // must not be deleted under the temporary one, whatever now has that name.
        if (!os::nameTaken(tempPath)) tempPath.clear();
        throw Error(withErrorNumber("Header konnte nicht atomar ersetzt werden", error) + ".");
    }
    // The content now lives under the target's name and must never be deleted as temporary.
    tempPath.clear();
    os::durableStepDone();
}

void PreparedHeader::discard() noexcept {
    held_.close();
    if (tempPath.empty()) return;
    os::removeFileQuietly(tempPath);
    tempPath.clear();
}

bool isTemporaryName(const fs::path& name) {
    // ".Velmo-" clock "-" k ".tmp", both numbers in decimal.
    const std::string text = name.filename().string();
    if (!text.starts_with(temporaryPrefix) || !text.ends_with(temporarySuffix)) return false;
    const std::string_view middle = std::string_view(text).substr(
        temporaryPrefix.size(), text.size() - temporaryPrefix.size() - temporarySuffix.size());
    const std::size_t dash = middle.find('-');
    return dash != std::string_view::npos && allDigits(middle.substr(0, dash)) && allDigits(middle.substr(dash + 1));
}

std::size_t removeLeftoverTemporaries(const fs::path& folder) {
    std::vector<os::FolderEntry> entries;
    try {
        entries = os::folderEntries(folder);
    } catch (const os::OsError&) {
        return 0;
    }
    std::size_t removed = 0;
    for (const os::FolderEntry& entry : entries) {
        if (entry.kind == os::PathStatus::Kind::regular && isTemporaryName(entry.name) &&
            os::removeUnlessHeld(folder / entry.name)) {
            ++removed;
        }
    }
    // The removal is only reported once it will survive a crash; a flush that fails leaves
    // copies that the next run finds again, which harms nothing.
    if (removed > 0) {
        try {
            os::flushFolder(folder);
            os::durableStepDone();
        } catch (const os::OsError&) {
        }
    }
    return removed;
}

void replaceWholeFile(const fs::path& target, std::string_view content, const ReplacePermission& mayReplace) {
    std::unique_ptr<DurableFile> file;
    try {
        file = std::make_unique<DurableFile>(freeTemporaryName(target, systemClockNanoseconds()), true);
    } catch (const std::exception& error) {
        throw WholeFileNotCreated(error.what());
    }
    const fs::path tempPath = file->path();
    try {
        file->writeAll(content);
        file->flush();
        file->close();
        if (!os::nameTaken(target)) {
            // A file that takes the name meanwhile is kept: the rename refuses to replace it.
            os::renameNoReplace(tempPath, target);
        } else if (!mayReplace || mayReplace(target)) {
            os::replaceFile(tempPath, target);
        } else {
            throw WholeFileKept("Die Datei " + toUtf8(target) + " wird nicht ersetzt.");
        }
    } catch (const os::OsError& error) {
        file->close();
        os::removeFileQuietly(tempPath);
        throw Error(fileFailure("Datei konnte nicht gespeichert werden", error, target));
    } catch (...) {
        file->close();
        os::removeFileQuietly(tempPath);
        throw;
    }
    os::durableStepDone();
}

}  // namespace sqm
