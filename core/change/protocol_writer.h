// Writes the undo protocol: creates a new one with its header line, or reopens an existing one
// for appending, and appends rows, each durable before writeRow returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plan/plan_records.h"
#include "platform/platform.h"

namespace sqm {

// The refusal when another apply or undo holds the protocol.
std::string protocolInUseMessage(const std::filesystem::path& path);
// The refusal when another program (a spreadsheet, a scanner) holds the protocol; cause is
// the platform's error as os::errorLabel gives it.
std::string protocolHeldMessage(const std::filesystem::path& path, const std::string& cause);

class ProtocolWriter {
public:
    // create = true: a new protocol of the given version (fails when the name exists).
    // create = false: an existing protocol, in its own version whatever was asked for; an
    // incomplete last line left by an interrupted write is cut off before the first new row.
    // The protocol stays locked against every other writer until close; a protocol another
    // run holds is refused before anything is changed.
    void open(const std::filesystem::path& path, bool create, int version);

    // Appends one row and returns only once it is on stable storage. status is one of the five
    // protocol statuses, note UTF-8 text. After a failed write the writer refuses every further
    // row: the next row would be glued to the partial line and make the protocol unreadable.
    void writeRow(std::string_view status, std::uint64_t id, const PlanItem& item, const std::string& note);

    int version() const noexcept { return version_; }
    bool isOpen() const noexcept { return handle_.isOpen(); }
    void close() noexcept { handle_.close(); }

private:
    void writeLine(const std::string& line);
    void openExisting(const std::filesystem::path& path);
    void cutUnfinishedTail();

    int version_ = 0;
    os::File handle_;
    bool broken_ = false;
    // Where an unfinished last row of an existing protocol begins, until it is cut.
    std::optional<std::uint64_t> unfinishedTailAt_;
};

}  // namespace sqm
