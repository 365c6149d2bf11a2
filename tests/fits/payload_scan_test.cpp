// The one read behind a primary header: its hash, data sum and fill check equal those computed
// the plain way over the whole payload, whatever the piece boundaries and the file's end.

#include "base/hash.h"
#include "fits/payload_scan.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace sqm::test {
namespace {

// The ones' complement sum of big-endian words over unitBytes, with missing bytes as zero.
std::uint32_t plainDataSum(std::string bytes, std::uint64_t unitBytes) {
    bytes.resize(static_cast<std::size_t>(unitBytes), '\0');
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint64_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) word = word << 8 | static_cast<unsigned char>(bytes[i + k]);
        sum += word;
        if (sum >> 32) sum = (sum & 0xFFFFFFFFu) + (sum >> 32);
    }
    return static_cast<std::uint32_t>(sum);
}

struct ScanCase {
    const char* name;
    std::uint64_t payloadBytes;  // in the file behind the header
    std::uint64_t dataBytes;     // of the primary data unit, without fill
    std::size_t dirtyFillAt;     // offset of a non-zero fill byte, or 0 for none
};

class PayloadScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(PayloadScanTest, HashSumAndFillEqualThePlainComputation) {
    const ScanCase& scanCase = GetParam();
    const std::uint64_t unitBytes = (scanCase.dataBytes + 2879) / 2880 * 2880;
    std::mt19937 random(7);
    std::string header(2880, ' ');
    std::string payload(static_cast<std::size_t>(scanCase.payloadBytes), '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // Random data, zero fill, then random bytes again for whatever follows the data unit.
        const bool fill = i >= scanCase.dataBytes && i < unitBytes;
        payload[i] = fill ? '\0' : static_cast<char>(random());
    }
    if (scanCase.dirtyFillAt != 0) payload[scanCase.dirtyFillAt] = '\x01';
    TempFolder folder;
    writeFile(folder / "image.fits", header + payload);

    os::File file = os::File::openRead(folder / "image.fits");
    file.seek(header.size());
    std::string pieces;
    const PayloadScan scan = scanPayload(file, scanCase.payloadBytes + 100, {scanCase.dataBytes, unitBytes}, true,
                                         [&](const unsigned char* bytes, std::size_t length) {
                                             pieces.append(reinterpret_cast<const char*>(bytes), length);
                                         });
    EXPECT_EQ(scan.bytesRead, scanCase.payloadBytes);
    EXPECT_EQ(scan.hash, fnv1a(payload));
    EXPECT_EQ(scan.dataSum, plainDataSum(payload.substr(0, static_cast<std::size_t>(unitBytes)), unitBytes));
    EXPECT_EQ(scan.fillIsZero, scanCase.dirtyFillAt == 0);
    EXPECT_TRUE(pieces == payload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadScanTest,
    testing::Values(ScanCase{"empty", 0, 0, 0}, ScanCase{"one_block_exactly", 2880, 2880, 0},
                    ScanCase{"data_ends_inside_a_block", 5760, 3001, 0},
                    ScanCase{"dirty_first_fill_byte", 5760, 3001, 3001},
                    ScanCase{"dirty_last_fill_byte", 5760, 3001, 5759},
                    // Several read pieces and cache stretches, with extensions behind the unit.
                    ScanCase{"three_pieces_and_extensions", 3 * 1048576 + 12345, 2 * 1048576 + 7, 0},
                    ScanCase{"fill_across_a_piece_boundary", 3 * 1048576, 1048576 - 100, 1048576 + 5},
                    // A file that ends inside its data unit, and inside a word of it.
                    ScanCase{"file_ends_inside_the_data", 1048576 + 4003, 1048576 + 9000, 0}),
    [](const testing::TestParamInfo<ScanCase>& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace sqm::test
