// One selected log, whatever format it is written in.
#pragma once

#include <filesystem>
#include <string_view>

#include "csv/measurement.h"
#include "time/time_base.h"

namespace sqm {

inline constexpr std::string_view notALogText =
    "Die Datei sieht nicht wie ein Messprotokoll aus (erwartet: Kopfzeile Date;Time;MPSAS, ein "
    "Community-Standard-Kopf oder Spalten mit Datum/Zeit und MPSAS).";

// Reads the file once and hands it to the reader of its format: a community-standard log by its
// header's title or shape, a plain table by its header row's column names; every other file is
// read as a device CSV under the time base. A file that lacks a device CSV's column is none of
// the three: its message ends with notALogText.
MeasurementSet readLogFile(const std::filesystem::path& path, TimeBase base, double clockCorrectionMinutes);

}  // namespace sqm
