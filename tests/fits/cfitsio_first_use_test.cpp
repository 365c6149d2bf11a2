// CFITSIO's first use in a process, made by several threads at the same instant: apply drafts
// headers and the clock check samples pixels on reader threads, so the very first CFITSIO
// calls of a run can come from two threads at once. This program holds a single test, so that
// its calls are the process's first; under ThreadSanitizer (scripts/sanitize.sh) a race in
// setting up CFITSIO's global tables fails it.
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "fits/pixel_sample.h"
#include "fits/sqm_header.h"
#include "support/fits_builder.h"
#include "support/pixel_image.h"
#include "support/temp_folder.h"

namespace sqm {
namespace {

TEST(CfitsioFirstUse, ThreadsThatStartAtOnceEachGetTheirOwnResult) {
    test::TempFolder folder;
    test::PixelImage image;
    image.values.assign(64 * 48, 1000.0);
    const std::filesystem::path imagePath = folder / "light.fits";
    test::writeFile(imagePath, test::pixelImageFile(image));
    const std::string header = test::fitsImage({test::card("EXPTIME", "10")}).substr(0, 2880);

    constexpr int threads = 8;
    std::barrier start(threads);
    std::vector<std::string> drafts(threads);
    std::vector<std::size_t> sampled(threads, 0);
    std::vector<std::string> failures(threads);
    std::vector<std::jthread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                if (i % 2 == 0) {
                    drafts[i] = draftSqmHeader(header, 20.85).header;
                } else {
                    sampled[i] = samplePixels(imagePath).values.size();
                }
            } catch (const std::exception& error) {
                failures[i] = error.what();
            }
        });
    }
    pool.clear();

    for (int i = 0; i < threads; ++i) {
        EXPECT_EQ(failures[i], "") << i;
        if (i % 2 == 0) {
            EXPECT_NE(drafts[i].find("SQM     =                20.85"), std::string::npos) << i;
        } else {
            EXPECT_GT(sampled[i], 0u) << i;
        }
    }
}

}  // namespace
}  // namespace sqm
