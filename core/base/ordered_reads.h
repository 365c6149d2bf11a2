// Independent reads of many files done by a small pool of threads, handed to the caller one by
// one in their own order: a share that answers every open after a round trip is then waited on
// a few times over instead of once per file, while everything decided from the reads stays on
// the calling thread, in order.
#pragma once

#include <cstddef>
#include <functional>

namespace sqm {

// How many reads are in flight at once unless a caller asks otherwise, and the most a caller
// gets: beyond a few dozen, a network share or a disk only queues them.
inline constexpr std::size_t defaultReaders = 16;
inline constexpr std::size_t maxReaders = 64;

// Calls read(i) for i in 0..count-1 on up to `readers` threads (clamped to 1..maxReaders; 1
// reads on the calling thread, one after the other) and take(i) on the calling thread for
// i = 0, 1, ... each as soon as read(i) has returned. read(i) may touch only what belongs to
// i; take(i) sees everything read(i) wrote. Readers run at most a few times `readers` ahead of
// take. An exception escaping read(i) is rethrown on the calling thread at i's turn, in place
// of take(i); an exception from take stops the readers, and once they have all returned it
// leaves this call. Nothing runs on a reader thread after this call returns.
void readInOrder(std::size_t count, std::size_t readers, const std::function<void(std::size_t)>& read,
                 const std::function<void(std::size_t)>& take);

}  // namespace sqm
