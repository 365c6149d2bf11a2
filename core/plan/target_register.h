// Names two items of a plan would both take: the second claim of a target fails both items,
// since renaming either would leave the other with nowhere to go, and which one wins must not
// depend on the order of the list.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "plan/plan_records.h"

namespace sqm {

// The notes of the items that would share a target.
inline constexpr const char* fileCollisionNote = "Mehrere Quelldateien haetten denselben Zielnamen.";
inline constexpr const char* folderCollisionNote = "Mehrere Ordner haetten denselben Zielnamen.";

class TargetRegister {
public:
    explicit TargetRegister(std::string collisionNote) : note_(std::move(collisionNote)) {}

    // Registers the item at position; a name claimed before fails both items.
    void claim(std::vector<PlanItem>& items, std::size_t position);

private:
    std::string note_;
    std::map<std::string, std::size_t> first_;
};

}  // namespace sqm
