// One apply run's steps for a single item, in the order the journal needs them: pre-check,
// header (in place or by a rewritten copy), rename. Private to the change layer: applyPlan
// (change/apply.h) drives it item by item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "change/apply_result.h"
#include "change/folder_contents.h"
#include "change/header_backup.h"
#include "change/protocol_writer.h"
#include "image/sqm_compose.h"
#include "plan/folder_moves.h"
#include "plan/plan_records.h"

namespace sqm {

// A journal write that fails ends the run: a change that cannot be logged must not happen.
struct JournalStopped {
    std::string message;
};

inline constexpr const char* itemChangedSincePreview =
    "Datei oder Ordner wurde seit der Vorschau veraendert; bitte neu pruefen.";

// An image's new header, composed on a reader thread ahead of its turn, or why it could not be.
struct ComposedHeader {
    std::string oldHeader;
    SqmHeader composed;
    bool grows = false;  // the new header needs another block; the copy path reads the image itself
    std::exception_ptr failure;
};

// Reads what the image's new header needs (the whole image when it keeps its length); never
// throws: a failure is kept for the image's turn.
ComposedHeader composeHeader(const PlanItem& item);

class ApplyRun {
public:
    ApplyRun(ApplyResult& result, ProtocolWriter& protocol, HeaderBackup& backup)
        : result_(result), protocol_(protocol), backup_(backup), images_(result.items) {}

    enum class Outcome {
        finished,      // the item went through all its steps (whether they succeeded or not)
        leftEarly,     // failed its pre-check or header step: no progress is reported
        stopped,       // the journal failed; the run ends here
    };
    Outcome applyItem(std::size_t position, ComposedHeader& composed);

    const FolderMoves& renamedFolders() const { return renamed_; }

private:
    void precheck(PlanItem& item);
    void precheckFolder(PlanItem& item);
    // True when the rename may follow (no header needed, or the header was written).
    bool writeHeader(PlanItem& item, std::uint64_t id, ComposedHeader& composed);
    bool writeHeaderByCopy(PlanItem& item, std::uint64_t id, const std::string& header);
    bool writeHeaderOver(PlanItem& item, std::uint64_t id, const std::string& header, const SqmHeader& composed);
    void headerWritten(PlanItem& item, const Stamp& stamp, const std::string& warning);
    void rename(PlanItem& item, std::uint64_t id, bool headerWritten);
    void journal(std::string_view status, std::uint64_t id, const PlanItem& row, const std::string& note);
    void fail(PlanItem& item, std::string note);
    // A change the disk shows although its call reported an error: done, with the error kept.
    std::string warn(const PlanItem& item, const std::exception& error);

    ApplyResult& result_;
    ProtocolWriter& protocol_;
    HeaderBackup& backup_;
    ImageIndex images_;
    FolderMoves renamed_;  // the folders this run has renamed, in plan order
};

}  // namespace sqm
