// The pieces of a header written in place: the time it gets, the stamp foretold before the
// write, the refusal that leaves the file untouched, and the hash of what lies behind it.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/hash.h"
#include "files/header_in_place.h"
#include "files/stamp.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

constexpr std::int64_t second = 1'000'000'000;

std::int64_t countOf(std::int64_t seconds) { return (seconds - fileClockEpochOffset) * second; }

TEST(HeaderInPlace, TheNewTimeIsTheNextEvenSecondAndNeverTheOldOne) {
    struct Case {
        std::int64_t now;
        std::int64_t old;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1718092800, 1700000001, 1718092800},  // even now stays
        {1718092801, 1700000001, 1718092802},  // odd now rounds up
        {1718092800, 1718092800, 1718092802},  // the old time itself moves on by two seconds
        {1718092801, 1718092802, 1718092804},
    };
    for (const Case& each : cases) {
        Stamp old;
        old.modified = countOf(each.old);
        EXPECT_EQ(rewrittenModificationTime(old, each.now), countOf(each.expected)) << each.now << " " << each.old;
    }
}

TEST(HeaderInPlace, WritesOnlyTheHeaderAndGivesTheForetoldStamp) {
    test::TempFolder folder;
    const auto file = folder / "image.fits";
    const std::string data(70000, 'd');
    test::writeFile(file, std::string(2880, 'o') + data);
    const std::string header(2880, 'n');
    const std::int64_t modified = countOf(1718092802);

    const Stamp foretold = stampWithHeader(file, header, modified);
    writeHeaderInPlace(file, header, modified, {});

    EXPECT_EQ(test::readFile(file), header + data);
    EXPECT_EQ(fileStamp(file), foretold);
    EXPECT_EQ(hashFrom(file, header.size()), fnv1a(data));
    EXPECT_EQ(hashFrom(file, header.size() + data.size()), fnvOffsetBasis);
}

TEST(HeaderInPlace, ARefusingCheckLeavesTheFileUntouched) {
    test::TempFolder folder;
    const auto file = folder / "image.fits";
    test::writeFile(file, std::string(2880, 'o') + "data");
    const Stamp before = fileStamp(file);
    EXPECT_THROW(writeHeaderInPlace(file, std::string(2880, 'n'), countOf(1718092802),
                                    [] { throw Error("veraendert"); }),
                 HeaderNotWritten);
    EXPECT_EQ(fileStamp(file), before);
}

}  // namespace
}  // namespace sqm
