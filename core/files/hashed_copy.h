// Bytes copied from an image into the file that replaces it, hashed on the same pass: the
// copy and the proof that the copied bytes are the ones the journal names are one read.
#pragma once

#include <cstdint>

#include "files/durable_file.h"
#include "platform/platform.h"

namespace sqm {

// Copies length bytes from in's position to out and folds them into hash (FNV-1a). False when
// in ends first (what was read is copied and hashed); throws os::OsError when in cannot be
// read and what out throws when it cannot be written.
bool copyHashed(os::File& in, DurableFile& out, std::uint64_t length, std::uint64_t& hash);

}  // namespace sqm
