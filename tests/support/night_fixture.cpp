/*
 * Builds a small observing night in a temporary folder, with helpers that preview it and compare
 * its files before and after a run. The constructor writes the meter's log and three images; the
 * add methods write images whose DATE-OBS lies the given minutes after 21:00. options() and
 * preview() turn the folder into a plan, itemFor() finds an image in it, and snapshot() with
 * withoutJournals() shows what changed on disk.
 */
#include "support/night_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "change/header_backup.h"
#include "files/stamp.h"
#include "plan/preview.h"
#include "support/compressed_fits.h"
#include "support/fits_builder.h"
#include "support/xisf_builder.h"

namespace sqm::test {

namespace fs = std::filesystem;

Snapshot snapshot(const fs::path& folder) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are left out, so an empty one that appears or vanishes does not show in a
        // comparison.
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), folder).generic_string()] = {readFile(entry.path()),
                                                                      fs::last_write_time(entry.path())};
    }
    return files;
}

Night::Night() : object_(temp_.path() / "M42"), log_(object_ / "Red" / "log.csv") {
    std::string text = "date;time;mpsas\r\n";
    for (int minute = 0; minute <= 10; ++minute) {
        char row[64];
        // Minute 3 gives 10.06.2024;21:03:00;20.8, and the last row, minute 10, reads 21.5; an
        // image meant to match a row needs a minute from 0 to 10.
        std::snprintf(row, sizeof row, "10.06.2024;21:%02d:00;%.1f\r\n", minute, 20.5 + minute / 10.0);
        text += row;
    }
    writeFile(log_, text);
    addImage("Red/Red_0001.fits", 1);
    addImage("Red/Red_0002.fits", 2);
    addImage("Blue/Blue_0001.fits", 3);
}

// With EXPTIME 0 the exposure starts and ends at the same moment, so it can fall exactly on a log
// row. The minute also shifts the modification time, but by seconds: minute 3 gives 08:00:03.
void Night::addImage(const std::string& relative, int minute) const {
    char dateObs[32];
    std::snprintf(dateObs, sizeof dateObs, "2024-06-10T21:%02d:00", minute);
    const fs::path image = object_ / relative;
    writeFile(image, fitsImage({card("DATE-OBS", fitsString(dateObs)), card("EXPTIME", "0")}));
    // Whole seconds, as stamps see them: a restored header gets back the time its stamp held.
    const std::int64_t morningAfter = 1718092800 + minute;  // 2024-06-11 08:00 UTC
    setModificationTime(image, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
}

void Night::addImageWithChecksum(const std::string& relative, int minute) const {
    char dateObs[32];
    std::snprintf(dateObs, sizeof dateObs, "2024-06-10T21:%02d:00", minute);
    // CHECKSUM becomes the sixth card, at bytes 400 to 479 of the header, inside the first
    // 512-byte sector. The 34th card starts at byte 2640, past byte 2560, where the sixth sector
    // begins.
    std::vector<std::string> cards = {card("CHECKSUM", fitsString("0000000000000000")), card("DATASUM", fitsString("0")),
                                      card("DATE-OBS", fitsString(dateObs)), card("EXPTIME", "0")};
    // Five mandatory cards and these 28 leave the SQM card the 34th, in the block's last sector.
    while (cards.size() < 28) cards.push_back(rawCard("COMMENT a card that moves the SQM card along"));
    const fs::path image = object_ / relative;
    writeFile(image, fitsImage(cards));
    const std::int64_t morningAfter = 1718092800 + minute;
    setModificationTime(image, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
}

void Night::addCompressedImage(const std::string& relative, int minute, bool checksums) const {
    char dateObs[32];
    std::snprintf(dateObs, sizeof dateObs, "'2024-06-10T21:%02d:00'", minute);
    const fs::path image = object_ / relative;
    writeFile(image, compressedFits({{{"DATE-OBS", dateObs}, {"EXPTIME", "0"}}, 64, 48, checksums}));
    const std::int64_t morningAfter = 1718092800 + minute;
    setModificationTime(image, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
}

void Night::addXisfImage(const std::string& relative, int minute, XisfLayout layout, XisfRoom room) const {
    char dateObs[32];
    std::snprintf(dateObs, sizeof dateObs, "'2024-06-10T21:%02d:00'", minute);
    const fs::path image = object_ / relative;
    XisfSpec spec{{{"DATE-OBS", dateObs}, {"EXPTIME", "0."}}, {{"Instrument:ExposureTime", "0"}}};
    spec.layout = layout;
    spec.thumbnail = true;
    if (room == XisfRoom::HeaderMustGrow) {
        spec.roomLeft = 20;
        spec.iccProfile = true;
    }
    writeFile(image, xisfFile(spec));
    const std::int64_t morningAfter = 1718092800 + minute;
    setModificationTime(image, (morningAfter - fileClockEpochOffset) * 1'000'000'000);
}

// Keys are built as snapshot() builds them, relative to folder and with forward slashes; a journal
// outside the folder matches no key, and erase then changes nothing.
Snapshot withoutJournals(Snapshot files, const fs::path& folder, const fs::path& protocol) {
    for (const fs::path& journal : {protocol, headersPath(protocol)}) files.erase(fs::relative(journal, folder).generic_string());
    return files;
}

fs::path Night::path(const std::string& relative) const {
    fs::path result = object_ / relative;
    result.make_preferred();
    return result;
}

RunOptions nightOptions(const fs::path& root) {
    const fs::path object = root / "M42";
    RunOptions options;
    options.csvFiles = {object / "Red" / "log.csv"};
    options.objectFolders = {object};
    // Log and headers share UTC, so 21:03 in a row and 21:03 in DATE-OBS are the same moment.
    options.csvTimeBase = TimeBase::Utc;
    options.fitsTimeBase = FitsTimeBase::Utc;
    return options;
}

RunOptions Night::options() const { return nightOptions(root()); }

Plan Night::preview() const { return preview(options()); }

Plan Night::preview(const RunOptions& options) const { return buildPreview(options, {}); }

// Compares whole paths, so source must be the full path as the plan spells it, not just its
// ending; the first match wins.
std::size_t positionOf(const std::vector<PlanItem>& items, const fs::path& source) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].source == source) return i;
    }
    throw std::runtime_error("no item for " + source.string());
}

// The reference points into items, so the list must outlive it.
const PlanItem& itemFor(const std::vector<PlanItem>& items, const fs::path& source) {
    return items[positionOf(items, source)];
}

// The result follows the directory walk, whose order is unspecified, so a caller must not rely on
// it.
std::vector<fs::path> protocolsBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Velmora_", 0) == 0 && entry.path().extension() == ".csv") found.push_back(entry.path());
    }
    return found;
}

}  // namespace sqm::test
