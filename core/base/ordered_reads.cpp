#include "base/ordered_reads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sqm {
namespace {

// How far readers may run ahead of the one who takes the results, in multiples of the pool:
// enough that a slow answer for one file does not idle the others, little enough that a run
// that stops early has not read much it will never use.
constexpr std::size_t aheadPerReader = 4;

class ReadQueue {
public:
    ReadQueue(std::size_t count, std::size_t ahead) : count_(count), ahead_(ahead), finished_(count, 0), failures_(count) {}

    // The next position to read, or count when there is none left or the run stopped.
    std::size_t claim() {
        std::unique_lock lock(mutex_);
        roomAhead_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < taken_ + ahead_; });
        if (stopped_ || next_ >= count_) return count_;
        return next_++;
    }

    // Only the one who takes waits for results, and only for the position it takes next, so a
    // reader wakes it just for that one; on a warm cache the reads are short and waking every
    // waiter for every result would cost more than the reads.
    void finish(std::size_t position, std::exception_ptr failure) {
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            finished_[position] = 1;
            failures_[position] = std::move(failure);
            awaited = position == taken_;
        }
        if (awaited) resultReady_.notify_one();
    }

    // Waits until position is read; its failure, if any.
    std::exception_ptr await(std::size_t position) {
        std::unique_lock lock(mutex_);
        resultReady_.wait(lock, [&] { return finished_[position] != 0; });
        return std::move(failures_[position]);
    }

    // One result taken makes room for one more read.
    void taken(std::size_t position) {
        {
            std::lock_guard lock(mutex_);
            taken_ = position + 1;
        }
        roomAhead_.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        roomAhead_.notify_all();
    }

private:
    const std::size_t count_;
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable roomAhead_;
    std::condition_variable resultReady_;
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    bool stopped_ = false;
    std::vector<char> finished_;
    std::vector<std::exception_ptr> failures_;
};

}  // namespace

void readInOrder(std::size_t count, std::size_t readers, const std::function<void(std::size_t)>& read,
                 const std::function<void(std::size_t)>& take) {
    readers = std::clamp<std::size_t>(readers, 1, maxReaders);
    readers = std::min(readers, count);
    if (readers <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            read(i);
            take(i);
        }
        return;
    }

    ReadQueue queue(count, aheadPerReader * readers);
    const auto readUntilDone = [&] {
        for (std::size_t i = queue.claim(); i < count; i = queue.claim()) {
            std::exception_ptr failure;
            try {
                read(i);
            } catch (...) {
                failure = std::current_exception();
            }
            queue.finish(i, std::move(failure));
        }
    };
    std::vector<std::jthread> pool;
    pool.reserve(readers);
    // The pool is joined on every way out: the reads touch the caller's data.
    struct StopAndJoin {
        ReadQueue& queue;
        std::vector<std::jthread>& pool;
        ~StopAndJoin() {
            queue.stop();
            for (std::jthread& reader : pool) {
                if (reader.joinable()) reader.join();
            }
        }
    } joinOnExit{queue, pool};
    for (std::size_t r = 0; r < readers; ++r) {
        try {
            pool.emplace_back(readUntilDone);
        } catch (const std::system_error&) {
            break;  // the system has no thread left for us: read with those that started
        }
    }
    if (pool.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            read(i);
            take(i);
        }
        return;
    }

    for (std::size_t i = 0; i < count; ++i) {
        if (std::exception_ptr failure = queue.await(i)) std::rethrow_exception(failure);
        take(i);
        queue.taken(i);
    }
}

}  // namespace sqm
