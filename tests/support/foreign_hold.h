// Another program holding a file open, the way a spreadsheet holds the workbook it shows.
#pragma once

#include <cstdint>
#include <filesystem>

namespace sqm::test {

// Holds path until destroyed. Windows: a handle for reading and writing that shares only
// reading, as spreadsheet programs open a file; a writer that does not share writing meets a
// sharing violation. POSIX: a classic process lock (fcntl) on the whole file, as office
// programs take one on the documents they show.
class ForeignHold {
public:
    explicit ForeignHold(const std::filesystem::path& path);
    ~ForeignHold();
    ForeignHold(const ForeignHold&) = delete;
    ForeignHold& operator=(const ForeignHold&) = delete;

    // The platform's error a writer meets while the hold lasts.
    static std::uint32_t refusal();

private:
    std::intptr_t handle_ = -1;
};

// Another program holding a file open without sharing it at all, as some capture and editing
// programs hold the image they work on: even a reader meets a sharing violation. Windows only;
// POSIX has no lock that refuses readers, so `available()` is false there.
class ExclusiveHold {
public:
    static bool available() noexcept;
    explicit ExclusiveHold(const std::filesystem::path& path);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    std::intptr_t handle_ = -1;
};

}  // namespace sqm::test
