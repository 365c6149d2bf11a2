// Helpers shared by the FITS tests.
#pragma once

#include "base/error.h"

#include <string>

namespace sqm::test {

// The message of the sqm::Error the action throws, or a marker when it throws none.
template <class Action>
std::string errorOf(Action&& action) {
    try {
        action();
    } catch (const Error& failure) {
        return failure.what();
    }
    return "(kein Fehler)";
}

// Names parameterised cases by the name field of their case record.
struct CaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& caseInfo) const {
        return caseInfo.param.name;
    }
};

}  // namespace sqm::test
