// The names this program gives: images and folders carry their SQM value as a "_SQM_20.85"
// suffix, and every value the program shows or writes uses one fixed-decimal format. Path text
// only; no file is touched.
#pragma once

#include <filesystem>
#include <string>

namespace sqm {

// The value with exactly `decimals` digits after the point, as printf's "%.*f" gives it in the
// "C" locale: the exact double rounded half to even, "." as point, no grouping, and a "-" for
// every negative value, also when it rounds to zero ("-0.00").
std::string formatFixed(double value, int decimals);

// True when the last component is an image's name: .fit, .fits or .fts in any ASCII letter case,
// and their tile-compressed forms .fits.fz, .fit.fz, .fts.fz and .fz (image/image_names.h).
bool isFitsFile(const std::filesystem::path& path);

// The image's path with one trailing SQM suffix of its stem replaced by the value with two
// decimals; the extension (".fits.fz" whole) keeps its letter case and the file stays in its
// folder.
std::filesystem::path fileTargetPath(const std::filesystem::path& path, double value);

// The folder's path with the whole trailing run of SQM and older "_..._mag" suffixes replaced
// by one SQM suffix with `decimals` decimals.
std::filesystem::path folderTargetPath(const std::filesystem::path& path, double value, int decimals);

// The folder's path in the older "_20.9_mag" style: trailing "_..._mag" suffixes are replaced,
// SQM suffixes stay. Only used to recognise names written by earlier versions.
std::filesystem::path legacyFolderTargetPath(const std::filesystem::path& path, double value);

// A folder's name (UTF-8) without the trailing run of SQM and older "_..._mag" suffixes that
// folderTargetPath replaces: the name the user gave the folder.
std::string folderBaseName(const std::string& name);

}  // namespace sqm
