// Reads on a pool, taken in order: what the plan builder and apply rely on when they read
// many files at once and decide from them one by one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/ordered_reads.h"

namespace sqm {
namespace {

// Later reads finish first, so only the hand-over puts them back in order.
void slowEarlyRead(std::size_t i, std::size_t count) {
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (count - i % count)));
}

TEST(ReadInOrder, TakesEveryResultInItsOwnOrderWhateverTheReaderCount) {
    constexpr std::size_t count = 200;
    for (const std::size_t readers : {std::size_t{0}, std::size_t{1}, std::size_t{3}, defaultReaders, std::size_t{1000}}) {
        std::vector<std::size_t> results(count, 0);
        std::vector<std::size_t> taken;
        readInOrder(
            count, readers,
            [&](std::size_t i) {
                slowEarlyRead(i, 20);
                results[i] = i * i;
            },
            [&](std::size_t i) {
                ASSERT_EQ(results[i], i * i) << "taken before it was read";
                taken.push_back(i);
            });
        ASSERT_EQ(taken.size(), count) << readers;
        for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(taken[i], i) << readers;
    }
}

TEST(ReadInOrder, AFailedReadIsRethrownAtItsTurnAfterEveryEarlierResult) {
    for (const std::size_t readers : {std::size_t{1}, defaultReaders}) {
        std::vector<std::size_t> taken;
        std::string message;
        try {
            readInOrder(
                100, readers,
                [&](std::size_t i) {
                    if (i == 37 || i == 60) throw std::runtime_error("read " + std::to_string(i));
                },
                [&](std::size_t i) { taken.push_back(i); });
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        EXPECT_EQ(message, "read 37") << readers;
        EXPECT_EQ(taken.size(), 37u) << readers;
    }
}

// A caller that stops (a cancelled job) does not wait for the rest of the reads, and no read
// runs once the call has returned.
TEST(ReadInOrder, AnExceptionFromTakeStopsTheReadersBeforeTheCallReturns) {
    std::atomic<std::size_t> reads{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> readAfterReturn{false};
    EXPECT_THROW(readInOrder(
                     100000, defaultReaders,
                     [&](std::size_t) {
                         if (returned) readAfterReturn = true;
                         ++reads;
                     },
                     [&](std::size_t i) {
                         if (i == 10) throw std::runtime_error("stop");
                     }),
                 std::runtime_error);
    returned = true;
    const std::size_t readsAtReturn = reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(reads, readsAtReturn);
    EXPECT_FALSE(readAfterReturn);
    EXPECT_LE(readsAtReturn, 11 + 4 * defaultReaders + defaultReaders) << "readers stay a few rounds ahead at most";
}

}  // namespace
}  // namespace sqm
