// A small generator of community-standard skyglow logs (IDA/NSBM text format 1.0) for tests, in
// the three shapes found in the field: as meters write it, as their maker's logger software
// writes it, and as network photometers publish it. Cells are written as given, so tests can
// also build faulty rows.
#pragma once

#include <string>
#include <vector>

namespace sqm::test {

enum class CommunityShape {
    Meter,       // the standard's columns: ..., Temperature, Counts, Frequency, MSAS
    Logger,      // ..., Temperature, Voltage, MSAS, Record type; 38 header lines, 5 fields declared
    Photometer,  // ..., Enclosure Temperature, Sky Temperature, Frequency, MSAS, ZP, Sequence Number
};

// The cells of one data row that the reader uses; the shape adds plausible other cells.
struct CommunityRow {
    std::string utc;    // "2024-02-01T21:00:00.000"
    std::string local;  // "2024-02-01T22:00:00.000"
    std::string msas;   // "20.85"; empty for a photometer without a reading
};

struct CommunityLogOptions {
    CommunityShape shape = CommunityShape::Meter;
    std::string lineEnd = "\r\n";
    bool byteOrderMark = false;
};

// The header lines of the shape, from the first line to "# END OF HEADER", without line ends.
std::vector<std::string> communityHeaderLines(CommunityShape shape);

// One data row of the shape, without line end.
std::string communityRowText(CommunityShape shape, const CommunityRow& row, int sequence = 1);

// A whole log: header and rows, every line ended by the chosen line end.
std::string communityLogText(const std::vector<CommunityRow>& rows, const CommunityLogOptions& options = {});

// The same instant written as a community log's UTC cell: "YYYY-MM-DDTHH:MM:SS" + fraction
// ("" or ".250" etc.) from a UTC instant in whole seconds.
std::string isoUtcCell(double instant, const std::string& fraction = ".000");

}  // namespace sqm::test
