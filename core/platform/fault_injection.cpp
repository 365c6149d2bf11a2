// The product's fault injection lets every call go ahead. This file holds only this function so
// that a fault test can link its own definition, which fails a chosen call, in place of this one.
#include "platform/platform.h"

namespace sqm::os {

std::uint32_t injectedFault(DiskCall) noexcept { return 0; }

}  // namespace sqm::os
