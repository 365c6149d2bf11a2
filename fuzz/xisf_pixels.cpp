// libFuzzer target: sqm::fuzz::xisfPixels (see entries.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entries.h"

// Passes each fuzzer input, uncopied and possibly empty, to the shared check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sqm::fuzz::xisfPixels(std::string_view(reinterpret_cast<const char*>(data), size));
    // Zero lets libFuzzer keep the input for its corpus; a finding never returns here.
    return 0;
}
