// Planning one image: its reference instant and header read once, its reading chosen, its
// target named and checked against the disk. What depends on the plan's other images (a target
// two images would take, the log's name in the note) is added by the folder's plan.
#pragma once

#include <filesystem>
#include <optional>

#include "base/packed_bytes.h"
#include "plan/plan_records.h"

namespace sqm {

struct PlannedImage {
    PlanItem item;
    bool named = false;  // a target was decided, so the item takes part in the target register
};

// The header of a folder's first image, which the headers of its other images are packed
// against: images of one folder come from one camera and one capture program, so their headers
// differ in a few values. Empty when that image gave no header; the folder's headers are then
// packed alone.
using FolderHeader = std::optional<PackedBytes::Dictionary>;

// Everything of one image except the target register and the CSV suffix; a failure of the
// image stays in its item. The folder's first image sets folderHeader; the others only read it.
PlannedImage planImage(const Plan& plan, const std::filesystem::path& image, FolderHeader& folderHeader,
                       bool firstOfFolder);

}  // namespace sqm
