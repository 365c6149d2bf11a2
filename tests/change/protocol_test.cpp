// The undo protocol: exact file layout per version, durable rows, repair of an interrupted last
// line, and decoding that refuses every row it cannot trust.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text.h"
#include "base/utf8.h"
#include "change/protocol_format.h"
#include "change/protocol_path.h"
#include "change/protocol_reader.h"
#include "change/protocol_writer.h"
#include "support/foreign_hold.h"
#include "support/messages.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

// The UTF-8 byte order mark. Tests put it in front of header lines they build by hand, and use it
// alone as a file of three bytes, which is not the same case as an empty file: decoding reports
// the two with different messages.
const std::string bom = "\xEF\xBB\xBF";

using test::messageOf;

// The reading lies 11.25 s after the exposure (1718053665.0 - 1718053653.75), so time fields and
// gap agree. The fraction .75 shows that the row cuts instants to whole seconds: it holds
// 21:07:33, not 21:07:34.
PlanItem imageItem(const fs::path& folder) {
    PlanItem item;
    item.source = folder / "Red_0001.fits";
    item.target = folder / "Red_0001_SQM_20.85.fits";
    item.sqm = 20.85;
    item.hasReading = true;
    item.exposureTime = 1718053653.75;  // 2024-06-10 21:07:33.75 UTC
    item.readingTime = 1718053665.0;
    item.gap = 11.25;
    // The three numbers do not reach the row in this order: 123456 goes to the size column,
    // 987654321 to identity_hash and the negative one to mtime, which stands between them. The
    // negative value makes sure that mtime is written and read back with its sign.
    item.stamp = Stamp{123456, 987654321, -4719610347000000000};
    return item;
}

// hasReading stays unset here, so the row has two empty time cells while the gap is still written
// as 0.000.
PlanItem folderItem(const fs::path& folder) {
    PlanItem item;
    item.source = folder / "Red";
    item.target = folder / "Red_SQM_21.00";
    item.sqm = 21;
    item.isFolder = true;
    // A folder's stamp shares the columns of a file's: volume is written under size, created under
    // mtime and fileIndex under identity_hash.
    item.stamp = Stamp{.volume = 2049, .fileIndex = 77, .created = 133600000000000000};
    return item;
}

// A header row concerns one file in place, so target equals source. It starts from imageItem, so
// the two rows differ just in the fields set below.
PlanItem headerItem(const fs::path& folder) {
    PlanItem item = imageItem(folder);
    item.target = item.source;
    item.isHeaderRow = true;
    item.before = Stamp{120000, 55, -4719610348000000000};
    item.backupOffset = 2920;
    // This is 2^64 - 1, the largest unsigned 64-bit value. A signed conversion on either the
    // writing or the reading side would lose it.
    item.payloadHash = 18446744073709551615ull;
    return item;
}

// Expected rows go through csvLine as well, so tests that use this check the cells, their text and
// their order. The quoting itself is pinned by the header lines spelled out in the first test.
std::string quoted(const std::vector<std::string>& fields) { return csvLine(fields); }

// ---- Layout -------------------------------------------------------------------------------

TEST(ProtocolWriter, NewProtocolBeginsWithByteOrderMarkAndTheHeaderLineOfItsVersion) {
    struct Case {
        int version;
        std::string headerLine;
    };
    const std::string common =
        "\"status\";\"id\";\"original_path\";\"new_path\";\"sqm_mpsas\";\"reference_utc\";"
        "\"measurement_utc\";\"gap_seconds\";\"size\";\"mtime\";\"identity_hash\";\"note\"";
    // With the version marker in front, version 1 has 1 + 12 = 13 columns, version 2 has 14 and
    // versions 3 and 4 have 19. New columns are added at the end, so a column keeps its index in
    // later versions.
    const Case cases[] = {
        {1, "\"VELMORA_V1\";" + common + "\r\n"},
        {2, "\"VELMORA_V2\";" + common + ";\"kind\"\r\n"},
        {3, "\"VELMORA_V3\";" + common +
                ";\"kind\";\"before_size\";\"before_mtime\";\"before_hash\";\"backup_offset\";\"payload_hash\"\r\n"},
        // Version 4 has version 3's columns: only its number tells an older release to keep out.
        {4, "\"VELMORA_V4\";" + common +
                ";\"kind\";\"before_size\";\"before_mtime\";\"before_hash\";\"backup_offset\";\"payload_hash\"\r\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ProtocolWriter writer;
        // The flag true means create a new file. The header must be on disk as soon as open
        // returns, since the file is read below while the writer is still open and has written no
        // row.
        writer.open(folder / "p.csv", true, c.version);
        EXPECT_EQ(readFile(folder / "p.csv"), bom + c.headerLine) << "version " << c.version;
    }
}

TEST(ProtocolWriter, RowsCarryEveryColumnOfTheirVersionInClassicNumberFormat) {
    TempFolder folder;
    const PlanItem item = imageItem(folder.path());
    const std::string src = toUtf8(item.source);
    const std::string dst = toUtf8(item.target);
    struct Case {
        int version;
        std::vector<std::string> fields;
    };
    // The first cell of a row is the bare version number, not the marker of the header line.
    // Version 1 rounds the brightness to two decimals, and in version 3 a plain image fills the
    // five backup columns with zeros instead of leaving them empty, because the reader refuses an
    // empty number there.
    const Case cases[] = {
        {1, {"1", "PLANNED", "7", src, dst, "20.85", "2024-06-10 21:07:33", "2024-06-10 21:07:45", "11.250",
             "123456", "-4719610347000000000", "987654321", ""}},
        {2, {"2", "PLANNED", "7", src, dst, "20.850000000000001", "2024-06-10 21:07:33", "2024-06-10 21:07:45",
             "11.250", "123456", "-4719610347000000000", "987654321", "", "file"}},
        {3, {"3", "PLANNED", "7", src, dst, "20.850000000000001", "2024-06-10 21:07:33", "2024-06-10 21:07:45",
             "11.250", "123456", "-4719610347000000000", "987654321", "", "file", "0", "0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        const fs::path path = folder / ("v" + std::to_string(c.version) + ".csv");
        ProtocolWriter writer;
        writer.open(path, true, c.version);
        // Reading the header first leaves the comparison below to the row alone. That the row
        // shows up without close proves that writeRow does not hold it back in a buffer.
        const std::string header = readFile(path);
        writer.writeRow(protocolPlanned, 7, item, "");
        EXPECT_EQ(readFile(path), header + quoted(c.fields)) << "version " << c.version;
    }
}

TEST(ProtocolWriter, HeaderAndFolderRowsCarryKindStampsAndBackupColumns) {
    TempFolder folder;
    ProtocolWriter writer;
    writer.open(folder / "p.csv", true, 3);
    const std::string header = readFile(folder / "p.csv");
    const PlanItem image = headerItem(folder.path());
    const PlanItem dir = folderItem(folder.path());
    // The status constants stand for the words in the file: protocolDone is written as RENAMED,
    // even for a header row that renames nothing. The ids 12 and 3 show that they need not ascend.
    writer.writeRow(protocolDone, 12, image, "ok");
    writer.writeRow(protocolFailed, 3, dir, "x");
    const std::string src = toUtf8(image.source);
    EXPECT_EQ(readFile(folder / "p.csv"),
              header +
                  quoted({"3", "RENAMED", "12", src, src, "20.850000000000001", "2024-06-10 21:07:33",
                          "2024-06-10 21:07:45", "11.250", "123456", "-4719610347000000000", "987654321", "ok",
                          "header", "120000", "-4719610348000000000", "55", "2920", "18446744073709551615"}) +
                  quoted({"3", "FAILED", "3", toUtf8(dir.source), toUtf8(dir.target), "21", "", "", "0.000", "2049",
                          "133600000000000000", "77", "x", "folder", "0", "0", "0", "0", "0"}));
}

// From version 2 on the text follows general notation with 17 significant digits, enough to get
// the same double back. Trailing zeros go, so 21.0 becomes 21, and an exponent below -4 or from 17
// up switches to scientific form: 0.0001 stays plain, 0.00001 and 1e17 do not. Version 1 has a
// fixed two decimals, and -0.004 keeps its sign as -0.00.
TEST(ProtocolFormat, SqmValueHasTwoDecimalsInVersionOneAndSeventeenDigitsLater) {
    struct Case {
        double value;
        int version;
        std::string text;
    };
    const Case cases[] = {
        {20.85, 1, "20.85"},
        {20.85, 2, "20.850000000000001"},
        {20.85, 3, "20.850000000000001"},
        {21.0, 3, "21"},
        {21.0, 1, "21.00"},
        {0.0001, 3, "0.0001"},
        {0.00001, 3, "1.0000000000000001e-05"},
        {1e17, 3, "1e+17"},
        {-0.004, 1, "-0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatProtocolSqm(c.value, c.version), c.text) << c.value << " v" << c.version;
    }
}

TEST(ProtocolWriter, RefusesRowsTheVersionCannotHoldAndWritesNothing) {
    struct Case {
        int version;
        // A function rather than a finished item, because the paths depend on a temporary folder
        // that is created only inside the loop.
        PlanItem (*item)(const fs::path&);
        std::string message;
    };
    // Version 1 has no kind column, so a folder row could not be told from a file row. Version 2
    // has one but lacks the before, offset and hash columns a header row needs for its backup.
    const Case cases[] = {
        {1, folderItem, "Altes Dateiprotokoll unterstuetzt keine Ordner."},
        {1, headerItem, "Header benoetigt ein V3-Protokoll."},
        {2, headerItem, "Header benoetigt ein V3-Protokoll."},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        ProtocolWriter writer;
        writer.open(folder / "p.csv", true, c.version);
        const std::string before = readFile(folder / "p.csv");
        EXPECT_EQ(messageOf([&] { writer.writeRow(protocolPlanned, 0, c.item(folder.path()), ""); }), c.message);
        // The row must be checked before its first byte is written. A refusal halfway through
        // would leave a partial row in the middle of the journal once the next row follows.
        EXPECT_EQ(readFile(folder / "p.csv"), before);
        // The refusal is about the row, not the journal: the next row is still written.
        writer.writeRow(protocolPlanned, 1, imageItem(folder.path()), "");
        EXPECT_EQ(decodeProtocol(folder / "p.csv").size(), 1u);
    }
}

TEST(ProtocolWriter, CreateRefusesAnExistingNameAndLeavesItAlone) {
    TempFolder folder;
    writeFile(folder / "p.csv", "someone else's file");
    ProtocolWriter writer;
    const std::string message = messageOf([&] { writer.open(folder / "p.csv", true, 3); });
    // rfind with position 0 tests for a prefix. The text between the brackets comes from the
    // platform and differs between systems, so just the start and the closing characters are
    // compared.
    EXPECT_EQ(message.rfind("Protokoll kann nicht sicher geschrieben werden (", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.size() - 2), ").");
    // A failed open must leave the writer closed, or a caller that caught the error could go on
    // writing rows through it.
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(readFile(folder / "p.csv"), "someone else's file");
}

TEST(ProtocolWriter, AppendToAMissingProtocolFailsWithoutCreatingIt) {
    TempFolder folder;
    ProtocolWriter writer;
    // With false the writer appends, and the file must already be there. Creating it silently
    // would start an empty journal in place of the one whose rows the caller wanted to continue.
    const std::string message = messageOf([&] { writer.open(folder / "p.csv", false, 3); });
    EXPECT_EQ(message.rfind("Protokoll kann nicht sicher geschrieben werden (", 0), 0u) << message;
    EXPECT_FALSE(fs::exists(folder / "p.csv"));
}

// ---- Appending ----------------------------------------------------------------------------

TEST(ProtocolWriter, AppendKeepsTheFilesOwnVersion) {
    for (int version : {1, 2, 3}) {
        TempFolder folder;
        const fs::path path = folder / "p.csv";
        {
            // The inner scope destroys the first writer and so releases its hold on the file.
            // Without that, the second open would be refused as in use.
            ProtocolWriter writer;
            writer.open(path, true, version);
            writer.writeRow(protocolDone, 0, imageItem(folder.path()), "");
        }
        ProtocolWriter writer;
        // The 3 passed here gives way to the version found in the file's header. Were it used, a
        // version 1 file would get a row of 19 cells starting with 3 below a header of 13 columns,
        // which decoding refuses.
        writer.open(path, false, 3);
        EXPECT_EQ(writer.version(), version);
        writer.writeRow(protocolUndoPlanned, 0, imageItem(folder.path()), "");
        std::string text = readFile(path);
        const CsvTable rows = splitCsv(text, ';');
        // The header line and two rows; rows[2] is therefore the appended one.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[2].size(), protocolFieldCount(version));
        EXPECT_EQ(rows[2][0], std::to_string(version));
        EXPECT_EQ(decodeProtocol(path).size(), 2u);
    }
}

TEST(ProtocolWriter, AppendRefusesFilesWithoutAUsableHeaderAndChangesNothing) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string v3Header = bom + csvLine(protocolHeaderFields(3));
    // A torn header is not repaired, in contrast to a torn last row: without a complete header
    // line the version is not certain. The last two cases cut off the LF alone and then CR and LF,
    // so a lone CR does not count as a line end.
    const Case cases[] = {
        {"", "Protokollkopf fehlt."},
        {bom, "Protokollkopf fehlt."},
        {"\r\n", "Protokollkopf fehlt."},
        {"\"VELMORA_V5\";\"status\"\r\n", "Unbekannte Protokollversion."},
        {"\"Datum\";\"Zeit\"\r\n", "Unbekannte Protokollversion."},
        {v3Header.substr(0, v3Header.size() - 1), "Protokoll besitzt keine vollstaendige Kopfzeile."},
        {v3Header.substr(0, v3Header.size() - 2), "Protokoll besitzt keine vollstaendige Kopfzeile."},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        writeFile(folder / "p.csv", c.text);
        ProtocolWriter writer;
        EXPECT_EQ(messageOf([&] { writer.open(folder / "p.csv", false, 3); }), c.message) << c.text;
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(readFile(folder / "p.csv"), c.text);
    }
}

// A protocol of several rows, and where its last row begins.
struct WrittenProtocol {
    std::string text;
    // A byte offset into text. Everything before it is complete rows, so text.substr(0,
    // lastRowStart) is itself a whole protocol with one row less.
    std::size_t lastRowStart = 0;
    std::vector<ProtocolEntry> entries;
};

// The rows name images in imageFolder, which need not exist: a name may hold line feeds and
// quotes, which the rows carry inside their quoted cells.
WrittenProtocol writeThreeRows(const fs::path& path, const fs::path& imageFolder) {
    const fs::path& folder = imageFolder;
    ProtocolWriter writer;
    writer.open(path, true, 3);
    writer.writeRow(protocolPlanned, 2, headerItem(folder), "");
    // The note holds the separator and quotes, so even the complete rows can be split correctly
    // only by a parser that respects quoted cells.
    writer.writeRow(protocolDone, 2, headerItem(folder), "FITS-Header: SQM gespeichert; \"ok\"");
    // The file size between two writes is the offset at which the next row begins. This works
    // because each writeRow has reached the file when it returns.
    const std::size_t lastRowStart = readFile(path).size();
    writer.writeRow(protocolPlanned, 0, imageItem(folder), "");
    WrittenProtocol written;
    written.text = readFile(path);
    written.lastRowStart = lastRowStart;
    written.entries = decodeProtocol(path);
    return written;
}

// The first count entries of actual are those of expected.
void expectSameEntries(const std::vector<ProtocolEntry>& actual, const std::vector<ProtocolEntry>& expected,
                       std::size_t count, std::size_t cut) {
    // A fatal assertion leaves just this function, not the test that called it. It keeps the loop
    // below from reading past the end of actual; callers still check the exact number of entries
    // themselves.
    ASSERT_GE(actual.size(), count) << "cut at " << cut;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(actual[i].line, expected[i].line);
        EXPECT_EQ(actual[i].status, expected[i].status);
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].item.source, expected[i].item.source);
        EXPECT_EQ(actual[i].item.stamp, expected[i].item.stamp);
    }
}

// Image folders whose rows a cut may tear: a plain one, and one whose name holds line feeds
// (a POSIX name may) and quotes, so that a cut can fall right after a line feed inside a cell.
std::vector<fs::path> imageFolders(const fs::path& root) {
    // The second name ends in CR LF, so a cut there leaves text that looks like a finished row
    // although its quoted cell is still open. Code that searched backwards for the last line feed
    // would take that as the end of a row.
    return {root, root / "Nacht\n\"1\"\nRot\r\n"};
}

TEST(ProtocolReader, AProtocolCutAnywhereInItsLastRowDecodesToTheCompleteRowsBeforeIt) {
    TempFolder folder;
    for (const fs::path& images : imageFolders(folder.path())) {
        const WrittenProtocol written = writeThreeRows(folder / "p.csv", images);
        ASSERT_EQ(written.entries.size(), 3u);
        // The first cut leaves nothing of the last row, the last one takes away its LF alone. Even
        // then the row does not count, although all its cells are there: a row is complete only
        // with its full line end.
        for (std::size_t cut = written.lastRowStart; cut < written.text.size(); ++cut) {
            const std::vector<ProtocolEntry> entries = decodeProtocolText(written.text.substr(0, cut));
            EXPECT_EQ(entries.size(), 2u) << "cut at " << cut;
            expectSameEntries(entries, written.entries, 2, cut);
        }
        // The next round creates p.csv again, and creating refuses an existing name.
        fs::remove(folder / "p.csv");
    }
}

TEST(ProtocolWriter, AppendingAfterACutRemovesThePartialRowFirst) {
    TempFolder folder;
    for (const fs::path& images : imageFolders(folder.path())) {
        const WrittenProtocol written = writeThreeRows(folder / "full.csv", images);
        fs::remove(folder / "full.csv");
        const std::string complete = written.text.substr(0, written.lastRowStart);
        for (std::size_t cut = written.lastRowStart; cut < written.text.size(); ++cut) {
            const fs::path path = folder / ("cut" + std::to_string(cut) + ".csv");
            writeFile(path, written.text.substr(0, cut));
            ProtocolWriter writer;
            writer.open(path, false, 3);
            // Status, id and kind differ from all rows written before, so the checks below cannot
            // mistake a surviving old row for the new one.
            writer.writeRow(protocolUndone, 9, folderItem(folder.path()), "");
            writer.close();

            const std::string text = readFile(path);
            // Compares bytes, not decoded rows: the repair may cut away the partial row but must
            // not rewrite anything before it.
            ASSERT_EQ(text.substr(0, complete.size()), complete) << "cut at " << cut;
            const std::vector<ProtocolEntry> entries = decodeProtocol(path);
            expectSameEntries(entries, written.entries, 2, cut);
            ASSERT_EQ(entries.size(), 3u);
            EXPECT_EQ(entries[2].status, "UNDONE");
            EXPECT_EQ(entries[2].id, 9u);
            // The line number counts rows, with the header as 1, so the third row is 4. It does
            // not count line feeds: the same 4 is expected when the folder name in the earlier
            // rows contains several.
            EXPECT_EQ(entries[2].line, 4u);
            fs::remove(path);
        }
    }
}

TEST(ProtocolWriter, OpeningAProtocolWithAnUnfinishedRowChangesNothingBeforeTheFirstNewRow) {
    TempFolder folder;
    const WrittenProtocol written = writeThreeRows(folder / "p.csv", folder.path());
    // The row ends in quoted zeros, so seven bytes take away the last cell with its separator, the
    // CR LF and also the closing quote of the cell before. What remains ends inside an open quoted
    // cell.
    const std::string torn = written.text.substr(0, written.text.size() - 7);
    writeFile(folder / "p.csv", torn);
    ProtocolWriter writer;
    writer.open(folder / "p.csv", false, 3);
    // The repair waits for the first writeRow. A run that opens the protocol and then stops, for
    // whatever reason, leaves the file byte for byte as it found it.
    EXPECT_EQ(readFile(folder / "p.csv"), torn);
    writer.close();
    EXPECT_EQ(readFile(folder / "p.csv"), torn);
}

// A power loss can make a file's new size durable before its bytes: the last row, appended but
// not yet flushed, then reads with sectors of zeros where its text should be.
struct TornTail {
    const char* name;
    int version;
    // The protocol text with its last row (starting at lastRowStart) torn.
    std::string (*tear)(const std::string& text, std::size_t lastRowStart);
};

std::string zerosThenTheRowsEnd(const std::string& text, std::size_t lastRowStart) {
    std::string torn = text;
    // The last nine bytes survive. In version 3 these are the last two cells and the line end,
    // \"0\";\"0\" with CR LF; in version 1 the cut goes through the hash and leaves 321\";\"\"
    // with CR LF. Either way the file ends like a finished row, so its line end alone proves
    // nothing.
    const std::size_t rowEnd = text.size() - 9;
    std::fill(torn.begin() + static_cast<std::ptrdiff_t>(lastRowStart), torn.begin() + static_cast<std::ptrdiff_t>(rowEnd), '\0');
    return torn;
}

std::string oneNulInTheRow(const std::string& text, std::size_t lastRowStart) {
    std::string torn = text;
    // The midpoint of the last row. Length and closing CR LF stay as they were, so the NUL byte is
    // the only sign of the damage.
    torn[(lastRowStart + text.size()) / 2] = '\0';
    return torn;
}

std::string zerosOnly(const std::string& text, std::size_t lastRowStart) {
    // The file keeps its full length but has no line end after the durable rows.
    return text.substr(0, lastRowStart) + std::string(text.size() - lastRowStart, '\0');
}

std::string zerosBeyondTheRow(const std::string& text, std::size_t lastRowStart) {
    // The damage reaches past the row's own CR LF, so the torn row is no longer the last thing in
    // the file. The reader must treat it and the zeros behind it together as one torn end.
    return zerosThenTheRowsEnd(text, lastRowStart) + std::string(700, '\0');
}

const TornTail tornTails[] = {
    {"zeros, then the end of the row with CR LF", 3, zerosThenTheRowsEnd},
    {"a row with one NUL byte in its middle", 3, oneNulInTheRow},
    {"zeros only", 3, zerosOnly},
    {"zeros up to a sector beyond the row", 3, zerosBeyondTheRow},
    {"version 1, zeros then the row's end", 1, zerosThenTheRowsEnd},
    {"version 2, zeros only", 2, zerosOnly},
};

// Two image rows durable, the third the one a power loss tore.
WrittenProtocol writeImageRows(const fs::path& path, int version) {
    ProtocolWriter writer;
    writer.open(path, true, version);
    // Image rows, because this helper also serves versions 1 and 2, which cannot hold header rows,
    // and version 1 no folder rows either.
    writer.writeRow(protocolPlanned, 0, imageItem(path.parent_path()), "");
    writer.writeRow(protocolDone, 0, imageItem(path.parent_path()), "");
    WrittenProtocol written;
    written.lastRowStart = readFile(path).size();
    writer.writeRow(protocolPlanned, 1, imageItem(path.parent_path()), "");
    writer.close();
    written.text = readFile(path);
    written.entries = decodeProtocol(path);
    return written;
}

TEST(ProtocolReader, ALastRowTornIntoZerosIsIgnoredAndCutBeforeTheNextRow) {
    for (const TornTail& tail : tornTails) {
        SCOPED_TRACE(tail.name);
        TempFolder folder;
        const WrittenProtocol written = writeImageRows(folder / "p.csv", tail.version);
        const std::string torn = tail.tear(written.text, written.lastRowStart);
        ASSERT_EQ(torn.size() >= written.text.size(), true);

        // Decoding must skip the torn end by itself: undo may read the protocol before any writer
        // has repaired it.
        const std::vector<ProtocolEntry> entries = decodeProtocolText(torn);
        EXPECT_EQ(entries.size(), 2u);
        expectSameEntries(entries, written.entries, 2, 0);

        writeFile(folder / "p.csv", torn);
        ProtocolWriter writer;
        writer.open(folder / "p.csv", false, 3);
        EXPECT_EQ(readFile(folder / "p.csv"), torn) << "opening changes nothing";
        writer.writeRow(protocolUndone, 7, imageItem(folder.path()), "");
        writer.close();
        const std::string appended = readFile(folder / "p.csv");
        EXPECT_EQ(appended.substr(0, written.lastRowStart), written.text.substr(0, written.lastRowStart));
        // Checks that the whole torn end was cut off, including the 700 zeros beyond the row.
        // Writing the new row over the start of the damage would leave zeros behind it, or between
        // it and the good rows.
        EXPECT_EQ(appended.find('\0'), std::string::npos);
        const std::vector<ProtocolEntry> after = decodeProtocol(folder / "p.csv");
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[2].status, "UNDONE");
        EXPECT_EQ(after[2].line, 4u);
    }
}

TEST(ProtocolReader, ARowWithANulByteFollowedByGoodRowsStaysAnError) {
    TempFolder folder;
    const WrittenProtocol written = writeImageRows(folder / "p.csv", 3);
    // Rows 2 and 3 are followed by good rows; the NUL byte falls into a status, a path and a hash
    // (every cell is quoted, and a row ends with a quote, CR and LF).
    const std::size_t secondRowStart = written.text.find('\n', written.text.find('\n') + 1) + 1;
    // The first PLANNED and the first Red_0001 belong to the row after the header. Four bytes
    // before the next row's start is the last digit of its payload_hash, ahead of the quote, CR
    // and LF. RENAMED first occurs in the row after that.
    const std::size_t places[] = {written.text.find("PLANNED") + 3, written.text.find("Red_0001") + 2,
                                  secondRowStart - 4, written.text.find("RENAMED") + 1};
    for (const std::size_t at : places) {
        std::string damaged = written.text;
        damaged[at] = '\0';
        // The header counts as row 1, so damage before secondRowStart is reported for row 2 and
        // damage behind it for row 3. Skipping such a row instead would hide a change that undo
        // has to know about.
        const std::string expected =
            "Protokollzeile ist unvollstaendig: " + std::string(at < secondRowStart ? "2" : "3");
        EXPECT_EQ(messageOf([&] { decodeProtocolText(damaged); }), expected) << "NUL at " << at;
    }
}

TEST(ProtocolWriter, ASecondWriterIsRefusedWhileTheFirstHoldsTheProtocol) {
    TempFolder folder;
    const fs::path path = folder / "p.csv";
    ProtocolWriter first;
    first.open(path, true, 3);
    first.writeRow(protocolPlanned, 0, imageItem(folder.path()), "");
    const std::string before = readFile(path);

    ProtocolWriter second;
    // The file is read without trouble while the first writer is open; it is the second writer
    // that must be kept out, since two of them could mix their rows or cut away each other's
    // unfinished one.
    EXPECT_EQ(messageOf([&] { second.open(path, false, 3); }), protocolInUseMessage(path));
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(readFile(path), before);

    first.close();
    // The writer that was refused can be opened again once the file is free, so a failed open
    // leaves no state behind in it.
    second.open(path, false, 3);
    second.writeRow(protocolDone, 0, imageItem(folder.path()), "");
    EXPECT_EQ(decodeProtocol(path).size(), 2u);
}

// Who holds the protocol while a run wants to append to it, and what that run is told: only
// Velmora's own hold asks the user to wait for the other run; any other program is named as
// such, with the platform's error.
struct ProtocolHolder {
    std::string name;
    // The holders have different types, so the hold is passed as shared_ptr<void>. It still
    // remembers how to destroy the real object, and letting go of the last copy ends the hold.
    std::function<std::shared_ptr<void>(const fs::path&)> hold;
    std::function<std::string(const fs::path&)> refusal;
};

TEST(ProtocolWriter, AHeldProtocolIsRefusedUnchangedWithAMessageThatSaysWhoHoldsIt) {
    const ProtocolHolder holders[] = {
        {"another Velmora run",
         [](const fs::path& path) {
             auto writer = std::make_shared<ProtocolWriter>();
             writer->open(path, false, 3);
             return std::shared_ptr<void>(writer);
         },
         [](const fs::path& path) { return protocolInUseMessage(path); }},
        {"another program",
         [](const fs::path& path) { return std::shared_ptr<void>(std::make_shared<test::ForeignHold>(path)); },
         [](const fs::path& path) {
             // The expected text is built from the error that ForeignHold says its hold causes, so
             // the test does not spell out a code that depends on the platform.
             return protocolHeldMessage(path, os::errorLabel(test::ForeignHold::refusal()));
         }},
    };
    for (const ProtocolHolder& holder : holders) {
        SCOPED_TRACE(holder.name);
        TempFolder folder;
        const fs::path path = folder / "p.csv";
        {
            // This writer must be gone before the holder takes the file, or the hold itself would
            // be refused.
            ProtocolWriter writer;
            writer.open(path, true, 3);
            writer.writeRow(protocolPlanned, 0, imageItem(folder.path()), "");
        }
        const std::string before = readFile(path);

        std::shared_ptr<void> hold = holder.hold(path);
        ProtocolWriter refused;
        const std::string message = messageOf([&] { refused.open(path, false, 3); });
        // Released before the file is read for comparison, so that the check does not depend on
        // whether the holder lets others read.
        hold.reset();
        EXPECT_EQ(message, holder.refusal(path));
        EXPECT_FALSE(refused.isOpen());
        EXPECT_EQ(readFile(path), before);

        // The refused attempt must not block the file either: with the hold gone, a new writer
        // appends normally and both rows decode.
        ProtocolWriter later;
        later.open(path, false, 3);
        later.writeRow(protocolDone, 0, imageItem(folder.path()), "");
        later.close();
        EXPECT_EQ(decodeProtocol(path).size(), 2u);
    }
}

// ---- Decoding -----------------------------------------------------------------------------

TEST(ProtocolReader, DecodesEveryKindOfRowBackToItsItemFields) {
    TempFolder folder;
    const fs::path path = folder / "p.csv";
    ProtocolWriter writer;
    writer.open(path, true, 3);
    const PlanItem header = headerItem(folder.path());
    const PlanItem image = imageItem(folder.path());
    const PlanItem dir = folderItem(folder.path());
    writer.writeRow(protocolPlanned, 4, header, "");
    // The note is full of separators and quotes. Though its text is not kept in the entry, it must
    // split as a single cell, or every column behind it would shift.
    writer.writeRow(protocolFailed, 1, image, "Fehler; mit \"Zitat\"");
    writer.writeRow(protocolUndone, 2, dir, "");

    const std::vector<ProtocolEntry> entries = decodeProtocol(path);
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_EQ(entries[0].line, 2u);
    EXPECT_EQ(entries[0].status, "PLANNED");
    EXPECT_EQ(entries[0].id, 4u);
    EXPECT_EQ(entries[0].item.source, header.source);
    EXPECT_EQ(entries[0].item.target, header.source);
    // Compared for exact equality, which holds because 17 significant digits bring back the same
    // double. With fewer digits a tolerance would be needed.
    EXPECT_EQ(entries[0].item.sqm, 20.85);
    EXPECT_EQ(entries[0].item.stamp, header.stamp);
    EXPECT_TRUE(entries[0].item.isHeaderRow);
    EXPECT_FALSE(entries[0].item.isFolder);
    EXPECT_EQ(entries[0].item.before, header.before);
    EXPECT_EQ(entries[0].item.backupOffset, 2920u);
    EXPECT_EQ(entries[0].item.payloadHash, header.payloadHash);
    // Instants, gap and note are not read back.
    EXPECT_FALSE(entries[0].item.hasReading);
    EXPECT_EQ(entries[0].item.exposureTime, 0);

    EXPECT_EQ(entries[1].line, 3u);
    EXPECT_EQ(entries[1].status, "FAILED");
    EXPECT_EQ(entries[1].item.target, image.target);
    EXPECT_FALSE(entries[1].item.isHeaderRow);
    EXPECT_FALSE(entries[1].item.isFolder);
    // A file row has zeros in the before columns, and these decode to the same value as a default
    // Stamp.
    EXPECT_EQ(entries[1].item.before, Stamp{});
    EXPECT_EQ(entries[1].item.note, "");

    EXPECT_EQ(entries[2].status, "UNDONE");
    EXPECT_TRUE(entries[2].item.isFolder);
    EXPECT_EQ(entries[2].item.sqm, 21.0);
    EXPECT_EQ(entries[2].item.stamp, dir.stamp);
}

TEST(ProtocolReader, ReadsAllFourVersions) {
    TempFolder folder;
    for (int version : {1, 2, 3, 4}) {
        const fs::path path = folder / ("v" + std::to_string(version) + ".csv");
        ProtocolWriter writer;
        writer.open(path, true, version);
        writer.writeRow(protocolDone, 5, imageItem(folder.path()), "");
        // Version 1 refuses folder rows, so its file holds one row and the others two.
        if (version >= 2) writer.writeRow(protocolDone, 6, folderItem(folder.path()), "");
        writer.close();

        const std::vector<ProtocolEntry> entries = decodeProtocol(path);
        ASSERT_EQ(entries.size(), version >= 2 ? 2u : 1u) << version;
        EXPECT_EQ(entries[0].id, 5u);
        EXPECT_EQ(entries[0].item.target, imageItem(folder.path()).target);
        EXPECT_FALSE(entries[0].item.isFolder);
        EXPECT_EQ(entries[0].item.stamp, imageItem(folder.path()).stamp);
        // Version 1 keeps only two decimals.
        EXPECT_EQ(entries[0].item.sqm, 20.85);
        if (version >= 2) {
            EXPECT_TRUE(entries[1].item.isFolder);
        }
    }
}

TEST(ProtocolReader, AProtocolWithOnlyItsHeaderLineHasNoRows) {
    TempFolder folder;
    ProtocolWriter writer;
    writer.open(folder / "p.csv", true, 3);
    writer.close();
    // A run that stopped before its first row leaves such a file. It is a valid protocol with
    // nothing to undo, not an error.
    EXPECT_TRUE(decodeProtocol(folder / "p.csv").empty());
}

// A valid version-3 row as fields, to be edited by a case.
std::vector<std::string> validV3Row() {
    // Cases edit cells by index: 0 version, 1 status, 2 id, 3 and 4 the paths, 5 brightness, 6 and
    // 7 the times, 8 gap, 9 size, 10 mtime, 11 hash, 12 note, 13 kind, 14 to 16 the before stamp,
    // 17 backup offset, 18 payload hash.
    return {"3", "RENAMED", "7", "/data/M31/Red_0001.fits", "/data/M31/Red_0001_SQM_20.85.fits",
            "20.850000000000001", "", "", "0.000", "123", "-5", "456", "", "file", "0", "0", "0", "0", "0"};
}

// The journal of a very large run is larger than the 64 MiB that bounds the other inputs; undo
// must still read it and append to it, or the run could never be undone.
TEST(ProtocolReader, AProtocolLargerThanOtherInputsIsStillReadAndAppendedTo) {
    TempFolder folder;
    const fs::path path = folder / "p.csv";
    std::string text = bom + quoted(protocolHeaderFields(3));
    std::vector<std::string> row = validV3Row();
    // A note of 1 MiB gets the file past the limit with 64 rows instead of several hundred
    // thousand. Cell 12 is the note, which takes any text.
    row[12] = std::string(1024 * 1024, 'n');
    const std::string line = quoted(row);
    std::size_t rows = 0;
    // The loop ends with the first row that makes the text strictly larger than the limit, so a
    // reader bound by it would have to refuse this file.
    while (text.size() <= maxInputFileBytes) {
        text += line;
        ++rows;
    }
    writeFile(path, text);

    EXPECT_EQ(decodeProtocol(path).size(), rows);
    ProtocolWriter writer;
    writer.open(path, false, 3);
    writer.writeRow(protocolUndone, 7, imageItem(folder.path()), "");
    writer.close();
    EXPECT_EQ(decodeProtocol(path).size(), rows + 1);
}

TEST(ProtocolReader, RefusesForeignAndHandEditedProtocolsWithTheRowNumber) {
    const std::string v1Header = bom + csvLine(protocolHeaderFields(1));
    const std::string v2Header = bom + csvLine(protocolHeaderFields(2));
    const std::string v3Header = bom + csvLine(protocolHeaderFields(3));
    auto edited = [](std::size_t index, std::string value) {
        std::vector<std::string> row = validV3Row();
        row[index] = std::move(value);
        return csvLine(row);
    };
    std::vector<std::string> v2Row = validV3Row();
    // Cutting to 14 cells and changing the version cell makes a valid version 2 row, so that the
    // header kind is the one thing wrong with it below.
    v2Row.resize(14);
    v2Row[0] = "2";
    std::vector<std::string> shortRow = validV3Row();
    shortRow.pop_back();
    std::vector<std::string> longRow = validV3Row();
    longRow.push_back("0");

    struct Case {
        std::string text;
        std::string message;
    };
    // A wrong cell count puts the row number at the end of the message, a bad cell puts it in
    // front. The bare words stoull and stoll are the texts libstdc++ gives the exceptions of these
    // conversions, both for a cell without digits and for 99999999999999999999, which exceeds 2^64
    // - 1. Blank lines and lines of empty cells are skipped without being counted: the bad id
    // behind two of them is still in row 3.
    const Case cases[] = {
        {"", "Dies ist kein Velmora-Protokoll."},
        {bom, "Das Protokoll ist unvollstaendig."},
        {v3Header.substr(0, v3Header.size() - 2), "Das Protokoll ist unvollstaendig."},
        {"\"Datum\";\"Zeit\";\"mpsas\"\r\n", "Dies ist kein Velmora-Protokoll."},
        {"\"VELMORA_V5\"\r\n", "Dies ist kein Velmora-Protokoll."},
        {"\r\n\r\n", "Dies ist kein Velmora-Protokoll."},
        {v3Header + csvLine(shortRow), "Protokollzeile ist unvollstaendig: 2"},
        {v3Header + csvLine(longRow), "Protokollzeile ist unvollstaendig: 2"},
        {v2Header + csvLine(validV3Row()), "Protokollzeile ist unvollstaendig: 2"},
        {v3Header + edited(0, "2"), "Protokollzeile 2: Widerspruechliche Protokollversion."},
        {v3Header + edited(0, " 3"), "Protokollzeile 2: Widerspruechliche Protokollversion."},
        {v3Header + csvLine(validV3Row()) + edited(2, "sieben"), "Protokollzeile 3: stoull"},
        {v3Header + csvLine(validV3Row()) + "\r\n;;\r\n" + edited(2, ""), "Protokollzeile 3: stoull"},
        {v3Header + edited(5, "zwanzig"), "Protokollzeile 2: Ungueltige Zahl: zwanzig"},
        {v3Header + edited(9, "x"), "Protokollzeile 2: stoull"},
        {v3Header + edited(10, "-"), "Protokollzeile 2: stoll"},
        {v3Header + edited(11, "99999999999999999999"), "Protokollzeile 2: stoull"},
        {v3Header + edited(13, "dir"), "Protokollzeile 2: Unbekannte Protokollart."},
        {v3Header + edited(13, "File"), "Protokollzeile 2: Unbekannte Protokollart."},
        {v2Header + csvLine([&] { auto r = v2Row; r[13] = "header"; return r; }()),
         "Protokollzeile 2: Unbekannte Protokollart."},
        {v3Header + edited(15, "jetzt"), "Protokollzeile 2: stoll"},
        {v3Header + edited(17, ""), "Protokollzeile 2: stoull"},
        {v3Header + edited(18, "-"), "Protokollzeile 2: stoull"},
        {v1Header + csvLine({"1", "RENAMED", "0", "a", "b", "20.85", "", "", "0.000", "1", "2", "3", "", "file"}),
         "Protokollzeile ist unvollstaendig: 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf([&] { decodeProtocolText(c.text); }), c.message) << c.text;
    }
}

TEST(ProtocolReader, NumbersFollowTheStandardConversionsAndStatusIsPassedOnUnchecked) {
    std::vector<std::string> row = validV3Row();
    row[1] = "IRGENDWAS";
    // The conversion skips leading blanks and stops at the first character that is not a digit, so
    // this gives 42. Only a cell with no digits at its start is refused.
    row[2] = "  42abc";
    // A decimal comma and surrounding blanks are accepted, as a spreadsheet may leave them after
    // saving, and give 20.5.
    row[5] = " 20,5 ";
    row[10] = "-4719610347000000000";
    const std::vector<ProtocolEntry> entries = decodeProtocolText(bom + csvLine(protocolHeaderFields(3)) + csvLine(row));
    ASSERT_EQ(entries.size(), 1u);
    // An unknown status word passes the decoder, so code that uses the entries must itself decide
    // what to do with words it does not know.
    EXPECT_EQ(entries[0].status, "IRGENDWAS");
    EXPECT_EQ(entries[0].id, 42u);
    EXPECT_EQ(entries[0].item.sqm, 20.5);
    EXPECT_EQ(entries[0].item.stamp.modified, -4719610347000000000);
}

TEST(ProtocolReader, AMissingFileIsReportedByTheFileReader) {
    TempFolder folder;
    // messageOf returns \"(no error)\" if nothing was thrown. The real text is left open here;
    // what counts is that a missing file does not decode as an empty protocol.
    EXPECT_NE(messageOf([&] { decodeProtocol(folder / "fehlt.csv"); }), "(no error)");
}

// ---- Name ---------------------------------------------------------------------------------

TEST(ProtocolPath, NameIsTheUtcTimeWithDashes) {
    TempFolder folder;
    // The second argument is in whole seconds since 1970 in UTC, so the name does not depend on
    // the time zone of the machine. Dashes also stand between hours, minutes and seconds, since
    // Windows allows no colon in a file name.
    EXPECT_EQ(protocolPath(folder.path(), 1718053653), folder / "Velmora_2024-06-10-21-07-33.csv");
}

// The repair of torn headers finds the protocols by this rule: every name protocolPath chooses
// must pass it, and the header backups and other files beside them must not.
TEST(ProtocolPath, TheNamesItChoosesAreTheProtocolNames) {
    TempFolder folder;
    EXPECT_TRUE(isProtocolName(protocolPath(folder.path(), 1718053653).filename()));
    // With the plain name taken, the next call returns one with a number added, and that form must
    // pass the rule too.
    writeFile(folder / "Velmora_2024-06-10-21-07-33.csv", "");
    EXPECT_TRUE(isProtocolName(protocolPath(folder.path(), 1718053653).filename()));
    // The rule is case sensitive and looks at the end of the whole name: .csv.headers contains
    // .csv but does not pass. The number after the underscore may have more than one digit.
    const std::pair<const char*, bool> cases[] = {
        {"Velmora_2024-06-10-21-07-33.csv", true},      {"Velmora_2024-06-10-21-07-33_12.csv", true},
        {"Velmora_2024-06-10-21-07-33.headers", false}, {"Velmora_2024-06-10-21-07-33.csv.headers", false},
        {"velmora_2024-06-10-21-07-33.csv", false},     {"sqm.csv", false},
        {"Velmora_2024-06-10-21-07-33.txt", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(isProtocolName(fs::path(name)), expected) << name;
}

TEST(ProtocolPath, ANameIsTakenWhenTheProtocolOrItsHeaderBackupExists) {
    struct Case {
        std::vector<std::string> existing;
        std::string expected;
    };
    // A number is free only if neither its .csv nor its .headers file exists; otherwise a new run
    // could meet the header backup of an older one. In the fifth case the plain name falls to its
    // .csv and _1 to its .headers, which leaves _2. Names with other endings, such as .txt or
    // .csv.headers, block nothing.
    const Case cases[] = {
        {{}, "Velmora_2024-06-10-21-07-33.csv"},
        {{"Velmora_2024-06-10-21-07-33.csv"}, "Velmora_2024-06-10-21-07-33_1.csv"},
        {{"Velmora_2024-06-10-21-07-33.headers"}, "Velmora_2024-06-10-21-07-33_1.csv"},
        {{"Velmora_2024-06-10-21-07-33.csv/"}, "Velmora_2024-06-10-21-07-33_1.csv"},
        {{"Velmora_2024-06-10-21-07-33.csv", "Velmora_2024-06-10-21-07-33_1.headers"},
         "Velmora_2024-06-10-21-07-33_2.csv"},
        {{"Velmora_2024-06-10-21-07-33.txt", "Velmora_2024-06-10-21-07-33_1.csv.headers"},
         "Velmora_2024-06-10-21-07-33.csv"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        for (const std::string& name : c.existing) {
            // A trailing slash in the table asks for a folder of that name, which blocks the name
            // just as a file does.
            if (name.back() == '/') {
                fs::create_directory(folder / name.substr(0, name.size() - 1));
            } else {
                writeFile(folder / name, "");
            }
        }
        EXPECT_EQ(protocolPath(folder.path(), 1718053653), folder / c.expected);
    }
}

TEST(ProtocolPath, TenThousandTakenNamesAreRefused) {
    // The name search is the same code on both builds; under Wine the ten thousand files alone
    // take well over a minute.
    if (test::runningUnderWine()) GTEST_SKIP() << "too slow under Wine";
    TempFolder folder;
    writeFile(folder / "Velmora_2024-06-10-21-07-33.csv", "");
    // The plain name and the numbers 1 to 9999 make ten thousand candidates. The numbered ones are
    // blocked by header backups alone, so the search must look for these up to its last step and
    // then give up with an error instead of reusing a name.
    for (int n = 1; n <= 9999; ++n) {
        writeFile(folder / ("Velmora_2024-06-10-21-07-33_" + std::to_string(n) + ".headers"), "");
    }
    EXPECT_EQ(messageOf([&] { protocolPath(folder.path(), 1718053653); }), "Kein freier Protokollname gefunden.");
}

}  // namespace
}  // namespace sqm
