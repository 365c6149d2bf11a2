// The primary headers that capture programs really write (N.I.N.A., SGP, APT, SharpCap, MaxIm DL,
// INDI, a DWARF II, a Seestar), read from the copies beside the checkout: each yields the
// exposure's middle from its own keywords.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "fits/exposure_time.h"
#include "fits/fits_header.h"
#include "support/real_data.h"
#include "time/instant.h"

namespace sqm {
namespace {

// The half exposure is in seconds, and sourceText names the keywords the time must come from.
struct RealHeader {
    const char* file;
    const char* dateObs;  // as the header writes it, in UTC
    double halfExposure;
    const char* sourceText;
};

class RealHeaders : public testing::TestWithParam<RealHeader> {};

TEST_P(RealHeaders, GiveTheMiddleOfTheExposure) {
    const std::filesystem::path folder = test::realDataFolder();
    // Without the folder the cases are skipped rather than failed.
    if (folder.empty()) GTEST_SKIP() << test::realDataAbsent;
    std::ifstream in(folder / "fits-headers" / GetParam().file);
    ASSERT_TRUE(in) << GetParam().file;
    FitsHeader header;
    for (std::string line; std::getline(in, line);) {
        // The copies hold one card per line. Padding restores a shortened line to the full card
        // width that parseCard is given.
        line.resize(fitsCardSize, ' ');
        parseCard(header, line);
    }
    const ReferenceTime found = exposureTimeFromHeader(header, ExposureOptions{FitsTimeBase::Utc, true});
    std::string dateObs = GetParam().dateObs;
    // For the first case, 21:12:41.560 plus 450 s gives 21:20:11.560. Both sides interpret the
    // text as UTC, so what is tested is the choice of keywords and the added half, not the
    // timestamp parser on its own.
    EXPECT_DOUBLE_EQ(found.instant, parseTimestamp(dateObs, TimeBase::Utc) + GetParam().halfExposure);
    EXPECT_EQ(found.sourceText, GetParam().sourceText);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RealHeaders,
    testing::Values(
        RealHeader{"mw4_indi_qsi_ced214_2018-10-13.txt", "2018-10-13T21:12:41.560Z", 450, "DATE-OBS + EXPTIME/2"},
        RealHeader{"photonfinder_apt_3.54_2018-09-17.txt", "2018-09-17T21:04:46", 120, "DATE-OBS + EXPTIME/2"},
        RealHeader{"photonfinder_dwarflab_2023-06-10.txt", "2023-06-10T21:38:19.442", 7.5, "DATE-OBS + EXP/2"},
        RealHeader{"photonfinder_maximdl_5.24_itelescope_2018-07-04.txt", "2018-07-04T14:03:03", 150,
                   "DATE-OBS + EXPTIME/2"},
        RealHeader{"photonfinder_nina_1.10_2021-03-02.txt", "2021-03-02T20:19:00.455", 15, "DATE-OBS + EXPTIME/2"},
        RealHeader{"photonfinder_seestar_s50_2025-05-13.txt", "2025-05-13T22:48:35.751879", 5, "DATE-OBS + EXPTIME/2"},
        RealHeader{"photonfinder_sgp_3.1_ghent_2020-05-30.txt", "2020-05-30T00:22:49.0968820", 15,
                   "DATE-OBS + EXPTIME/2"},
        RealHeader{"photonfinder_sharpcap_2019-04-29.txt", "2019-04-29T20:25:29.8219583", 1, "DATE-OBS + EXPTIME/2"}),
    [](const testing::TestParamInfo<RealHeader>& param) {
        // GoogleTest wants unique names of letters, digits and underscores. The name ends at the
        // first dot, so photonfinder_apt_3.54_2018-09-17.txt becomes photonfinder_apt_3; files
        // that differ only behind that dot would collide.
        std::string name;
        for (const char c : std::string(param.param.file)) {
            if (c == '.') break;
            // The cast matters because isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
}  // namespace sqm
