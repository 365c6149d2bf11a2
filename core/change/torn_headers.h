// What a run that changes files does about the headers earlier runs left torn: a power cut
// during a header written in place can leave an image whose header is part old, part new. A
// preview of such an image would take the mix for the original and back it up as such, so the
// next apply first puts the original back from the earlier run's backup, journals that in the
// earlier run's protocol, and says so.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sqm {

// Looks at the protocols (Velmora_*.csv) directly in these folders and their parents; for every
// header action whose write was interrupted in place and whose image now shows a torn header
// over intact data, writes the backed-up header back with the image's old time and appends the
// outcome to that protocol. Returns one text per repaired image: its path, ": ", and what was
// done. Protocols that cannot be read or are held by another run are left alone; nothing here
// stops the run.
std::vector<std::string> repairTornHeaders(const std::vector<std::filesystem::path>& folders);

}  // namespace sqm
