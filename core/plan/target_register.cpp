#include "plan/target_register.h"

#include <filesystem>

#include "base/utf8.h"

namespace sqm {
namespace {

// The key under which two targets count as one name: the file systems the users work on
// ignore the case of ASCII letters.
std::string targetKey(const std::filesystem::path& target) { return asciiLower(toUtf8(target)); }

}  // namespace

void TargetRegister::claim(std::vector<PlanItem>& items, std::size_t position) {
    auto [it, inserted] = first_.try_emplace(targetKey(items[position].target), position);
    if (inserted) return;
    for (std::size_t index : {it->second, position}) {
        items[index].status = ItemStatus::Failed;
        items[index].note = note_;
    }
}

}  // namespace sqm
