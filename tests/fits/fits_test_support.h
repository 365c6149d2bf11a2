// Helpers shared by the FITS tests.
#pragma once

#include "base/error.h"
#include "support/messages.h"

#include <string>

namespace sqm::test {

// Names parameterised cases by the name field of their case record.
struct CaseName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& caseInfo) const {
        return caseInfo.param.name;
    }
};

}  // namespace sqm::test
