// The header backup: its exact record layout, every check of the reader, and a restore that
// gives back the original file byte for byte without leaving temporary files behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/hash.h"
#include "change/header_backup.h"
#include "files/prepared_header.h"
#include "files/stamp.h"
#include "fits/primary_header.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/fits_builder.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempFolder;
using test::writeFile;

using test::messageOf;

// Shifting by 8 * i puts the lowest byte first whatever the byte order of the host: 2880 is 0x0B40
// and becomes 40 0B followed by six zero bytes.
std::string littleEndian(std::uint64_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A card has 80 bytes and a header block 2880, so extra cards lengthen the header in jumps: none
// gives 2880 bytes, 40 give 5760. Two and three extra cards differ only in content, not in length.
// The digit from i % 10 keeps the keyword within the eight characters FITS allows.
std::string primaryHeader(int extraCards) {
    std::vector<std::string> cards = test::primaryCards(16, {8, 4});
    for (int i = 0; i < extraCards; ++i) cards.push_back(test::card("HISTORY" + std::to_string(i % 10), "1"));
    return test::headerUnit(cards);
}

// A record as the backup stores it, with every field open to a test's damage.
std::string record(const std::string& header, std::uint64_t payloadHash) {
    // Four fields of eight bytes make a head of 32, so a 2880-byte header takes 2912 bytes. Only
    // the header bytes are covered by the checksum; the payload hash is merely stored, for the
    // reader to compare with the one its caller expects.
    return "HEADER1\n" + littleEndian(header.size()) + littleEndian(payloadHash) + littleEndian(fnv1a(header)) + header;
}

// Names of the files in folder, to prove nothing temporary was left there.
std::vector<std::string> namesIn(const fs::path& folder) {
    // Directory iteration has no fixed order; sorting lets two listings be compared directly.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Writing ------------------------------------------------------------------------------

TEST(HeaderBackup, LivesBesideTheProtocolWithTheHeadersExtension) {
    EXPECT_EQ(headersPath(fs::path("/data/M31/Velmora_2024-06-10-21-07-33.csv")),
              fs::path("/data/M31/Velmora_2024-06-10-21-07-33.headers"));
    // Only the extension is exchanged, so a numbered protocol such as _12 keeps a backup of its
    // own.
    EXPECT_EQ(headersPath(fs::path("/data/M31/Velmora_2024-06-10-21-07-33_12.csv")),
              fs::path("/data/M31/Velmora_2024-06-10-21-07-33_12.headers"));
}

TEST(HeaderBackup, AppendsRecordsInTheDocumentedLayoutAndReturnsTheirOffsets) {
    TempFolder folder;
    const std::string first = primaryHeader(0);
    const std::string second = primaryHeader(40);
    // The offsets expected below are worked out from these sizes, so a change in the fixture must
    // stop the test here.
    ASSERT_EQ(first.size(), 2880u);
    ASSERT_EQ(second.size(), 5760u);

    HeaderBackup backup(folder / "p.headers");
    // Constructing the backup creates no file; the first append does.
    EXPECT_FALSE(fs::exists(folder / "p.headers"));
    EXPECT_EQ(backup.append(first, 0x0102030405060708ull), 8u);
    // The offset points at the record's own magic, not at its header bytes: 8 for the file magic,
    // 32 for the first head and 2880 for the first header make 2920.
    EXPECT_EQ(backup.append(second, 42), 8u + 32u + 2880u);
    backup.close();

    // The first payload hash has eight different bytes, so a wrong byte order would show here; 42
    // alone would not reveal every swap.
    EXPECT_EQ(readFile(folder / "p.headers"),
              std::string("VELMOH1\n") + record(first, 0x0102030405060708ull) + record(second, 42));
}

TEST(HeaderBackup, NeverWritesIntoAnExistingFile) {
    TempFolder folder;
    writeFile(folder / "p.headers", "fremd");
    // The constructor stands outside messageOf, so it has to accept the occupied path; the refusal
    // is expected from append.
    HeaderBackup backup(folder / "p.headers");
    const std::string message = messageOf([&] { backup.append(primaryHeader(0), 1); });
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the reason in the parentheses open.
    EXPECT_EQ(message.rfind("Datei kann nicht sicher geschrieben werden (", 0), 0u) << message;
    EXPECT_EQ(readFile(folder / "p.headers"), "fremd");
}

TEST(HeaderBackup, ReadsBackEveryRecordItWrote) {
    TempFolder folder;
    const std::string headers[] = {primaryHeader(0), primaryHeader(40), primaryHeader(3)};
    std::vector<std::uint64_t> offsets;
    {
        // No close() here: the end of the scope alone must leave a complete file for the reader.
        HeaderBackup backup(folder / "Velmora_x.headers");
        for (std::size_t i = 0; i < 3; ++i) offsets.push_back(backup.append(headers[i], 1000 + i));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // The reader gets the protocol's path and finds the .headers file beside it; the .csv
        // itself need not exist. The offsets are 8, 2920 and 8712, the last being 2920 + 32 +
        // 5760.
        EXPECT_EQ(readHeaderBackup(folder / "Velmora_x.csv", offsets[i], 1000 + i), headers[i]) << i;
    }
}

// A power loss while the last record was being flushed can leave it with sectors of zeros. No
// protocol row names such a record (a record is durable before its PLANNED row is written), so
// the records before it must read as they were, and the torn one never verifies.
TEST(HeaderBackup, ATornLastRecordLeavesTheRecordsBeforeItReadableAndNeverVerifies) {
    const std::string first = primaryHeader(0);
    const std::string last = primaryHeader(40);
    const std::string whole = "VELMOH1\n" + record(first, 7) + record(last, 9);
    // Start of the torn record: 8 + 32 + 2880 = 2920.
    const std::size_t lastAt = 8 + 32 + first.size();
    struct Case {
        const char* name;
        // A half-open range, counted from the record's magic; 32 is therefore the first header
        // byte.
        std::size_t zerosFrom, zerosTo;  // relative to the torn record
        const char* message;
    };
    // Zeros over the record's start destroy its magic, which is reported as a bad position. With
    // the 32-byte head whole, the stored length and hash still fit and only the header checksum
    // can notice. The last case clears bytes 5280 to 5791 of a 5792-byte record; even blank
    // padding there counts, since a zero byte is not a space.
    const Case cases[] = {
        {"zeros, then the header's end", 0, 2048, "Header-Sicherungsposition ungueltig."},
        {"zeros only", 0, 32 + last.size(), "Header-Sicherungsposition ungueltig."},
        {"head whole, header bytes zeros", 32, 32 + 512, "Header-Sicherung hat eine falsche Pruefsumme."},
        {"the last sector zeros", 32 + last.size() - 512, 32 + last.size(), "Header-Sicherung hat eine falsche Pruefsumme."},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::string torn = whole;
        std::fill(torn.begin() + static_cast<std::ptrdiff_t>(lastAt + c.zerosFrom),
                  torn.begin() + static_cast<std::ptrdiff_t>(lastAt + c.zerosTo), '\0');
        writeFile(folder / "p.headers", torn);
        EXPECT_EQ(readHeaderBackup(folder / "p.csv", 8, 7), first) << c.name;
        EXPECT_EQ(messageOf([&] { readHeaderBackup(folder / "p.csv", lastAt, 9); }), c.message) << c.name;
    }
}

// ---- Reading ------------------------------------------------------------------------------

TEST(HeaderBackup, ReaderRefusesEveryDamagedOrMisplacedRecord) {
    const std::string header = primaryHeader(0);
    const std::string good = "VELMOH1\n" + record(header, 7);
    std::string flippedHeader = good;
    // Byte 100 of the header, past the file magic and the record head.
    flippedHeader[8 + 32 + 100] ^= 0x01;
    std::string flippedChecksum = good;
    // Within the head, length and payload hash follow the magic, so byte 24 is the first of the
    // stored header checksum.
    flippedChecksum[8 + 24] ^= 0x10;
    // Consistent checksums over bytes that are no FITS header of that length.
    std::string noEnd(2880, ' ');
    noEnd.replace(0, 8, "SIMPLE  ");
    const std::string noSimple = std::string(2880, ' ').replace(0, 8, "END     ");
    const std::string twoBlocksEndInFirst = header + std::string(2880, ' ');

    struct Case {
        std::string name;
        std::string file;
        std::uint64_t offset;
        std::uint64_t expectedHash;
        std::string message;
    };
    // The messages show which check answers. An offset below 8 or past the end fails as a bad
    // file, while one equal to the file size passes that test and fails for want of a record
    // magic. Cutting at 8 + 31 leaves the head one byte short; cutting the last byte leaves 2879
    // where the length says 2880. The records built from wrong headers carry matching checksums,
    // so they get as far as the check of the header itself.
    const Case cases[] = {
        {"bad file magic", "VELMOH2\n" + record(header, 7), 8, 7, "Ungueltige Header-Sicherung."},
        {"file shorter than its magic", "VELM", 8, 7, "Ungueltige Header-Sicherung."},
        {"empty file", "", 8, 7, "Ungueltige Header-Sicherung."},
        {"offset inside the file magic", good, 0, 7, "Ungueltige Header-Sicherung."},
        {"offset beyond the end", good, good.size() + 1, 7, "Ungueltige Header-Sicherung."},
        {"offset at the end", good, good.size(), 7, "Header-Sicherungsposition ungueltig."},
        {"offset inside a record", good, 8 + 1, 7, "Header-Sicherungsposition ungueltig."},
        {"offset at the header bytes", good, 8 + 32, 7, "Header-Sicherungsposition ungueltig."},
        {"cut after the record magic", good.substr(0, 16), 8, 7, "Header-Sicherung ist unvollstaendig."},
        {"cut inside the record head", good.substr(0, 8 + 31), 8, 7, "Header-Sicherung ist unvollstaendig."},
        {"cut inside the header bytes", good.substr(0, good.size() - 1), 8, 7, "Header-Sicherung ist beschaedigt."},
        {"other payload hash", good, 8, 8, "Header-Sicherung ist beschaedigt."},
        {"length zero", "VELMOH1\n" + record("", 7), 8, 7, "Header-Sicherung ist beschaedigt."},
        {"length not whole blocks", "VELMOH1\n" + record(header + " ", 7), 8, 7, "Header-Sicherung ist beschaedigt."},
        {"length over 64 MiB", "VELMOH1\nHEADER1\n" + littleEndian(67108864ull + 2880) + littleEndian(7) + littleEndian(0),
         8, 7, "Header-Sicherung ist beschaedigt."},
        {"flipped bit in the header", flippedHeader, 8, 7, "Header-Sicherung hat eine falsche Pruefsumme."},
        {"flipped bit in the checksum", flippedChecksum, 8, 7, "Header-Sicherung hat eine falsche Pruefsumme."},
        {"header ends in an earlier block", "VELMOH1\n" + record(twoBlocksEndInFirst, 7), 8, 7,
         "Header-Sicherung hat eine falsche Pruefsumme."},
        {"header without END", "VELMOH1\n" + record(noEnd, 7), 8, 7,
         "FITS-Primaerheader ohne END oder groesser als 64 MiB."},
        {"header without SIMPLE", "VELMOH1\n" + record(noSimple, 7), 8, 7, "Kein regulaerer FITS-Primaerheader."},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        writeFile(folder / "p.headers", c.file);
        EXPECT_EQ(messageOf([&] { readHeaderBackup(folder / "p.csv", c.offset, c.expectedHash); }), c.message)
            << c.name;
        // Refusing must not touch the backup, which may still hold other readable records.
        EXPECT_EQ(readFile(folder / "p.headers"), c.file) << c.name;
    }
}

TEST(HeaderBackup, ReaderWantsARegularBackupFileBesideTheProtocol) {
    TempFolder folder;
    const std::string message = "Die zugehoerige .headers-Sicherung fehlt.";
    EXPECT_EQ(messageOf([&] { readHeaderBackup(folder / "p.csv", 8, 7); }), message);
    // A directory of the right name counts as missing, just like no entry at all.
    fs::create_directory(folder / "p.headers");
    EXPECT_EQ(messageOf([&] { readHeaderBackup(folder / "p.csv", 8, 7); }), message);
}

TEST(HeaderBackup, ReaderRefusesABackupThatIsASymbolicLink) {
    TempFolder folder;
    // The link's target is a valid record, so only the link itself can be the cause of the
    // refusal.
    writeFile(folder / "real.headers", "VELMOH1\n" + record(primaryHeader(0), 7));
    std::error_code error;
    // The overload with an error code does not throw, so a system that denies links skips the test
    // instead of failing it.
    fs::create_symlink(folder / "real.headers", folder / "p.headers", error);
    if (error) GTEST_SKIP() << "symbolic links unavailable: " << error.message();
    EXPECT_EQ(messageOf([&] { readHeaderBackup(folder / "p.csv", 8, 7); }), "Die zugehoerige .headers-Sicherung fehlt.");
}

// ---- Restoring ----------------------------------------------------------------------------

constexpr std::int64_t originalSeconds = 1718053653;  // 2024-06-10 21:07:33 UTC

// Turns Unix seconds into the file clock's nanoseconds by moving the epoch first.
std::int64_t fileClock(std::int64_t seconds) { return (seconds - fileClockEpochOffset) * 1000000000; }

// An image as apply leaves it: the original header replaced by a longer one, the data behind
// it unchanged and the modification time moved on.
struct AppliedImage {
    // Must stay declared before path, which is built from it in the initializer list; members are
    // initialized in declaration order.
    TempFolder folder;
    fs::path path;
    std::string original;
    std::string header;  // as backed up
    // Hash of the bytes behind the header only, so it holds for the file before and after the
    // header exchange.
    std::uint64_t payloadHash = 0;
    Stamp before;
    Stamp current;

    explicit AppliedImage(const std::string& data) : path(folder / "Red_0001.fits") {
        header = primaryHeader(2);
        original = header + data;
        payloadHash = fnv1a(data);
        writeFile(path, original);
        setModificationTime(path, fileClock(originalSeconds));
        // Taken after the time is set, because the stamp includes it.
        before = fileStamp(path);

        writeFile(path, primaryHeader(50) + data);
        // One second later, so the two stamps differ in time as well as in size.
        setModificationTime(path, fileClock(originalSeconds + 1));
        current = fileStamp(path);
    }
};

std::string someData(std::size_t size) {
    std::string data(size, '\0');
    // Since 131 is odd, every run of 256 bytes holds each value once: 7, 138, 13 and so on.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return data;
}

TEST(HeaderRestore, GivesBackTheOriginalFileByteForByteWithItsModificationTime) {
    // No data at all, one whole block, and 196,625 bytes: three times 64 KiB and an odd remainder.
    for (std::size_t dataSize : {std::size_t{0}, std::size_t{2880}, std::size_t{3 * 65536 + 17}}) {
        AppliedImage image(someData(dataSize));
        const std::vector<std::string> namesBefore = namesIn(image.folder.path());
        {
            PreparedHeader prepared;
            prepareRestore(prepared, image.path, image.current, image.before, image.header, image.payloadHash);
            // The temporary file already has the original's size and time before it takes the
            // image's place.
            EXPECT_EQ(prepared.tempStamp, image.before);
            prepared.commit(image.path, image.current);
        }
        EXPECT_EQ(readFile(image.path), image.original) << dataSize;
        EXPECT_EQ(fileStamp(image.path), image.before);
        EXPECT_EQ(os::status(image.path).modificationTimeSeconds, originalSeconds);
        // Checked after the scope has ended, so neither commit nor the destructor may leave a file
        // behind.
        EXPECT_EQ(namesIn(image.folder.path()), namesBefore);
    }
}

TEST(HeaderRestore, RefusesWhateverCannotGiveBackTheOriginalAndLeavesNothingBehind) {
    struct Case {
        std::string name;
        // Runs on a finished AppliedImage and spoils either the file on disk or the values handed
        // to prepareRestore.
        std::function<void(AppliedImage&)> damage;
        std::string message;
    };
    const Case cases[] = {
        {"data changed behind the first 64 KiB, size and time kept",
         [](AppliedImage& image) {
             std::string bytes = readFile(image.path);
             bytes[bytes.size() - 5] ^= 0x01;
             writeFile(image.path, bytes);
             // Puts the time back so that the stamp still matches; only the hash over all the data
             // can then find the flipped bit.
             setModificationTime(image.path, image.current.modified);
             // Inside a lambda ASSERT_EQ leaves only the lambda, not the test; it also needs the
             // void return type.
             ASSERT_EQ(fileStamp(image.path), image.current);
         },
         "Bilddaten oder weitere HDUs wurden veraendert; Header wird nicht zurueckgesetzt."},
        {"before has another length", [](AppliedImage& image) { image.before.size += 2880; },
         "FITS-Laenge stimmt nicht mit der Sicherung ueberein."},
        {"backup header of another length", [](AppliedImage& image) { image.header = primaryHeader(40); },
         "FITS-Laenge stimmt nicht mit der Sicherung ueberein."},
        {"image shorter than its stamp says",
         [](AppliedImage& image) {
             // Raising both sizes by 2880 keeps them consistent with each other, so the shortfall
             // shows only when the file ends early during reading.
             image.current.size += 2880;
             image.before.size += 2880;
         },
         "FITS-Datei nicht vollstaendig lesbar."},
        {"backup header is not the original",
         [](AppliedImage& image) { image.header = primaryHeader(3); },
         "Wiederhergestellter Header stimmt nicht mit dem Original ueberein."},
        {"image is no FITS file any more", [](AppliedImage& image) { writeFile(image.path, "kaputt"); },
         "Unvollstaendiger FITS-Header."},
    };
    for (const Case& c : cases) {
        AppliedImage image(someData(2 * 65536 + 100));
        c.damage(image);
        // Read after the damage: the refusal must leave the image as it was found, not as it was
        // first built.
        const std::string imageBytes = readFile(image.path);
        const std::vector<std::string> namesBefore = namesIn(image.folder.path());
        // Declared outside the lambda so that it outlives the exception; the checks below then
        // prove that prepareRestore cleaned up itself, before any destructor ran.
        PreparedHeader prepared;
        EXPECT_EQ(messageOf([&] {
                      prepareRestore(prepared, image.path, image.current, image.before, image.header,
                                     image.payloadHash);
                  }),
                  c.message)
            << c.name;
        EXPECT_TRUE(prepared.tempPath.empty()) << c.name;
        EXPECT_EQ(namesIn(image.folder.path()), namesBefore) << c.name;
        EXPECT_EQ(readFile(image.path), imageBytes) << c.name;
    }
}

}  // namespace
}  // namespace sqm
