// Which files are images this program plans and changes, told by their names alone, and which
// image files it sees but cannot change: the listing, the naming and undo all ask here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sqm {

// True when the name ends in .fit, .fits or .fts, or in one of them followed by .fz, or in .fz
// alone (tile-compressed FITS as fpack and the capture programs name it), or in .xisf, in any
// ASCII letter case.
bool isImageFile(const std::filesystem::path& path);

// The image extension at the end of a name as written (".fits", ".FITS.fz", ".fz"); empty when
// the name is no image's. A stem must stand before it: ".fits" alone has none.
std::string_view imageExtension(std::string_view fileName);

// For an image file that is not handled (whole-file gzip, camera raw, TIFF, distributed XISF): its
// extension in lower case, as the summary counts it (".fits.gz", ".cr2"); otherwise nullopt.
std::optional<std::string> unsupportedImageExtension(const std::filesystem::path& path);

// The message for object folders that hold no image at all (UTF-8, umlauts: a window text).
inline constexpr const char* noImagesFoundText =
    "In den gew\xC3\xA4hlten Ordnern wurden keine .fit-, .fits-, .fts-, .fz- oder .xisf-Dateien gefunden.";

}  // namespace sqm
