// Which files of a folder are images to plan: the same listing for the preview and for the
// check before a folder is renamed with its mean.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sqm {

// Regular files with a FITS extension in folder, and in every folder below it when
// includeSubfolders is set, sorted by path. Links are neither followed into folders nor
// listed, since renaming a link would leave the image it points to unchanged. A folder that
// cannot be listed throws sqm::Error with its path and the platform's error: a half-listed
// folder would give wrong means.
// When `unsupported` is given, the image files passed over because this program cannot change
// them (image/image_names.h) are counted there by their lower-case extension.
using UnsupportedImages = std::map<std::string, std::uint64_t>;
std::vector<std::filesystem::path> listImages(const std::filesystem::path& folder, bool includeSubfolders,
                                              UnsupportedImages* unsupported = nullptr);

}  // namespace sqm
