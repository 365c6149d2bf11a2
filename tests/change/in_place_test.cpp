// A new header as long as the old one is written over it in place: the image stays the same
// file object, with exactly the bytes the rewritten copy used to have, and the journal names
// the stamp it will have before the first byte is written. Undo puts the old header back in
// place, also from protocols written when every header was replaced by a copy, and repairs a
// header that an interrupted write left half old and half new, saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "change/apply.h"
#include "change/header_backup.h"
#include "change/protocol_format.h"
#include "change/protocol_reader.h"
#include "change/protocol_writer.h"
#include "change/undo_execute.h"
#include "change/undo_plan.h"
#include "files/prepared_header.h"
#include "files/stamp.h"
#include "fits/sqm_writer.h"
#include "image/image_header.h"
#include "platform/platform.h"
#include "support/fits_builder.h"
#include "support/night_fixture.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::itemFor;
using test::Night;
using test::readFile;
using test::snapshot;
using test::writeFile;

constexpr std::size_t sector = 512;

// Header writing only: the images keep their names, so each keeps one path throughout.
RunOptions headersOnly(const Night& night) {
    RunOptions options = night.options();
    options.renameFiles = false;
    options.renameFolders = false;
    return options;
}

// What the copy path makes of an image: the content of its prepared replacement.
std::string rewrittenByCopy(const fs::path& image, const PlanItem& item) {
    const fs::path copy = image.parent_path() / "copy.fit";
    fs::copy_file(image, copy);
    setModificationTime(copy, item.stamp.modified);
    PreparedHeader prepared;
    prepareSqm(prepared, copy, fileStamp(copy), item.header.unpack(), item.sqm);
    const std::string bytes = readFile(prepared.tempPath);
    prepared.discard();
    fs::remove(copy);
    return bytes;
}

std::vector<ProtocolEntry> headerRows(const fs::path& protocol) {
    std::vector<ProtocolEntry> rows;
    for (ProtocolEntry& row : decodeProtocol(protocol)) {
        if (row.item.isHeaderRow) rows.push_back(std::move(row));
    }
    return rows;
}

TEST(InPlaceHeader, IsWrittenIntoTheSameFileWithTheCopysBytesAndTheJournalledStamp) {
    Night night;
    const Plan plan = night.preview(headersOnly(night));
    const fs::path image = night.path("Red/Red_0001.fits");
    const PlanItem& planned = itemFor(plan.items, image);
    const std::string expected = rewrittenByCopy(image, planned);
    // A reader that opened the image before apply sees the new header: the same file object.
    os::File openedBefore = os::File::openRead(image);

    const ApplyResult result = applyPlan(plan);
    ASSERT_EQ(result.failed, 0u);

    EXPECT_EQ(readFile(image), expected);
    std::string seen(expected.size(), '\0');
    openedBefore.seek(0);
    seen.resize(openedBefore.readFully(seen.data(), seen.size()));
    EXPECT_EQ(seen, expected) << "the image was replaced by another file";

    for (const ProtocolEntry& row : headerRows(result.protocolPath)) {
        if (row.item.source.native() != image.native()) continue;
        EXPECT_EQ(row.item.stamp, fileStamp(image)) << row.status;
        EXPECT_EQ(row.item.before, planned.stamp);
        EXPECT_EQ(row.item.stamp.size, planned.stamp.size);
        EXPECT_NE(row.item.stamp.modified, planned.stamp.modified);
    }
}

// Undo from the rows of a run that was cut at any of these states of the header write; the
// image comes back byte for byte with its old time, and only a mixed header is reported.
struct Interruption {
    const char* name;
    int oldSectors;   // leading sectors of the header region that still hold the old header
    bool timeSet;     // whether the new modification time reached the disk
    bool reported;    // whether undo reports a torn header
    bool xisf = false;  // an XISF image in PixInsight's layout, its span of eight sectors
};

class InterruptedInPlaceWrite : public testing::TestWithParam<Interruption> {};

// A night whose apply was cut after the "PLANNED" row of Blue_0002's header: the later rows
// gone, the header region a mix of the old header's first sectors and the new one's others.
struct CutNight {
    CutNight(int oldSectors, bool timeSet, bool xisf = false)
        : relative(xisf ? "Blue/Blue_0002.xisf" : "Blue/Blue_0002.fits"), image(night.path(relative)) {
        if (xisf) {
            night.addXisfImage(relative, 4, test::XisfLayout::PixInsight);
        } else {
            night.addImageWithChecksum(relative, 4);
        }
        original = snapshot(night.root());
        plan = night.preview(headersOnly(night));
        before = readFile(image);
        result = applyPlan(plan);
        EXPECT_EQ(result.failed, 0u);
        const std::string after = readFile(image);
        EXPECT_EQ(before.size(), after.size());

        const std::string journal = readFile(result.protocolPath);
        for (const ProtocolEntry& row : headerRows(result.protocolPath)) {
            if (row.item.source.native() == image.native()) id = row.id;
        }
        // A row begins with its protocol's version: 3, or 4 once a header other than plain FITS is written.
        const std::string plannedRow = "\";\"PLANNED\";\"" + std::to_string(id) + "\";";
        const std::size_t cutAt = journal.find("\r\n", journal.find(plannedRow)) + 2;
        writeFile(result.protocolPath, journal.substr(0, cutAt));
        std::string mixed = after;
        const std::size_t oldBytes =
            std::min(static_cast<std::size_t>(oldSectors) * sector, static_cast<std::size_t>(imageHeaderLength(before)));
        mixed.replace(0, oldBytes, before.substr(0, oldBytes));
        const Stamp applied = fileStamp(image);
        writeFile(image, mixed);
        setModificationTime(image, timeSet ? applied.modified : itemFor(plan.items, image).stamp.modified);
    }

    bool imageAsBefore() const {
        return snapshot(night.root()).at("M42/" + relative) == original.at("M42/" + relative);
    }

    Night night;
    const std::string relative;
    const fs::path image;
    test::Snapshot original;
    Plan plan;
    std::string before;
    ApplyResult result;
    std::uint64_t id = 0;
};

// The notes name the image's own header.
std::string tornNoteOf(bool xisf) {
    return std::string(xisf ? "XISF" : "FITS") +
           "-Header war nur teilweise geschrieben; urspruenglicher Header aus der Sicherung wiederhergestellt.";
}
const std::string tornNote = tornNoteOf(false);

TEST_P(InterruptedInPlaceWrite, IsUndoneFromTheBackupByteForByte) {
    const Interruption& cut = GetParam();
    CutNight run(cut.oldSectors, cut.timeSet, cut.xisf);
    const fs::path& image = run.image;
    const ApplyResult& result = run.result;

    const ApplyResult undone = executeUndo(result.protocolPath);
    EXPECT_EQ(undone.failed, 0u);
    EXPECT_TRUE(run.imageAsBefore());
    bool warned = false;
    for (const std::string& warning : undone.warnings) {
        if (warning == image.string() + ": " + tornNoteOf(cut.xisf)) warned = true;
    }
    EXPECT_EQ(warned, cut.reported);
    for (const PlanItem& entry : undone.items) {
        if (entry.isHeaderRow && entry.target.native() == image.native()) {
            EXPECT_EQ(entry.note, cut.reported ? tornNoteOf(cut.xisf)
                                               : std::string("Urspruenglicher ") + (cut.xisf ? "XISF" : "FITS") +
                                                     "-Header wiederhergestellt.");
        }
    }
    EXPECT_TRUE(executeUndo(result.protocolPath).items.empty()) << "a second undo finds nothing to do";
}

// The FITS image's header takes one block of 5.625 sectors.
INSTANTIATE_TEST_SUITE_P(
    States, InterruptedInPlaceWrite,
    testing::Values(Interruption{"NewHeaderWithoutItsTime", 0, false, false},
                    Interruption{"FirstTwoSectorsOld", 2, false, true},
                    Interruption{"FirstTwoSectorsOldTimeSet", 2, true, true},
                    Interruption{"OldHeaderWithTheNewTime", 6, true, false},
                    Interruption{"XisfNewSpanWithoutItsTime", 0, false, false, true},
                    Interruption{"XisfFirstSectorOld", 1, false, true, true},
                    Interruption{"XisfOldSpanWithTheNewTime", 8, true, false, true}),
    [](const testing::TestParamInfo<Interruption>& each) { return std::string(each.param.name); });

// The next apply in the same folders finds the torn header before it changes anything, puts the
// original back, journals that in the earlier protocol and says so; the image, previewed torn,
// is not changed by the new run.
TEST(InPlaceHeader, ATornHeaderOfAnEarlierRunIsRepairedByTheNextApplyAndReported) {
    CutNight run(2, false);
    // The torn header already holds the SQM card; the images are to be renamed this time.
    RunOptions renaming = headersOnly(run.night);
    renaming.renameFiles = true;
    const Plan again = run.night.preview(renaming);
    const ApplyResult next = applyPlan(again);

    EXPECT_TRUE(run.imageAsBefore());
    EXPECT_TRUE(fs::exists(run.image));
    EXPECT_EQ(next.warnings, std::vector<std::string>{run.image.string() + ": " + tornNote});
    EXPECT_EQ(itemFor(next.items, run.image).status, ItemStatus::Failed);
    const std::vector<ProtocolEntry> rows = headerRows(run.result.protocolPath);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().id, run.id);
    EXPECT_EQ(rows.back().status, "FAILED");
    // Undo of the earlier run leaves the repaired image alone.
    for (const PlanItem& entry : planUndo(run.result.protocolPath)) EXPECT_NE(entry.actionId, run.id);
}

// A protocol as the release before wrote it, when every header went in by a replacing copy
// (the image a new file, its stamp that copy's): undo puts the header back and the image is
// the original byte for byte, with its old time.
TEST(InPlaceHeader, AProtocolOfReplacedCopiesIsUndoneByteForByte) {
    Night night;
    const test::Snapshot original = snapshot(night.root());
    const Plan plan = night.preview(headersOnly(night));
    const fs::path protocolPath = night.object() / "Velmora_2024-06-11-08-00-00.csv";
    {
        ProtocolWriter protocol;
        protocol.open(protocolPath, true, newestProtocolVersion);
        HeaderBackup backup(headersPath(protocolPath));
        for (std::size_t i = 0; i < plan.items.size(); ++i) {
            const PlanItem& item = plan.items[i];
            if (item.isFolder || !item.headerNeedsUpdate || item.status != ItemStatus::Ready) continue;
            PreparedHeader prepared;
            const std::string header = item.header.unpack();
            prepareSqm(prepared, item.source, item.stamp, header, item.sqm);
            PlanItem row = item;
            row.target = item.source;
            row.isHeaderRow = true;
            row.before = item.stamp;
            row.stamp = prepared.tempStamp;
            row.payloadHash = prepared.payloadHash;
            row.backupOffset = backup.append(header, prepared.payloadHash);
            const std::uint64_t id = plan.items.size() + i;
            protocol.writeRow(protocolPlanned, id, row, "");
            prepared.commit(item.source, item.stamp);
            protocol.writeRow(protocolDone, id, row, "FITS-Header: SQM gespeichert; Bilddaten unveraendert.");
        }
        backup.close();
        protocol.close();
    }
    ASSERT_NE(snapshot(night.root()).at("M42/Red/Red_0001.fits"), original.at("M42/Red/Red_0001.fits"));

    const ApplyResult undone = executeUndo(protocolPath);
    EXPECT_EQ(undone.failed, 0u);
    EXPECT_EQ(undone.succeeded, 3u);
    test::Snapshot now = snapshot(night.root());
    for (const auto& [name, state] : original) EXPECT_EQ(now.at(name), state) << name;
}

}  // namespace
}  // namespace sqm
