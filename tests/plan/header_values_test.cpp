/*
 * Checks the German texts that set an image's header sky value beside the log reading matched to
 * it. A table of items runs through headerValueLine, headerValueWarning, noteWithRemark and
 * timeSourceText, so one row shows how the same item reads in each place. The deviation is header
 * minus log: the line prints it with its sign, the warning prints its size. Item state can silence
 * both, whatever the numbers are.
 */
#include "plan/header_values.h"

#include <gtest/gtest.h>

#include <string>

namespace sqm {
namespace {

// An image matched to a log reading of `log`, with `header` from the capture program's MPSAS.
PlanItem matchedImage(double log, std::optional<double> header) {
    PlanItem item;
    item.status = ItemStatus::Ready;
    item.hasReading = true;
    item.sqm = log;
    item.timeKeyword = "DATE-OBS (HDU 0)";
    item.note = "Notiz";
    item.headerSkyValue = header;
    if (header) item.headerSkyKeyword = "MPSAS";
    return item;
}

// An empty line or warning is an expectation too: the function must then return an empty string.
struct RemarkCase {
    const char* name;
    PlanItem item;
    std::string line;
    std::string warning;
    std::string hint;  // the hint column: the remark first, then the note
};

TEST(HeaderValues, ShowTheHeaderBesideTheLogAndWarnOnlyBeyondTheLimit) {
    PlanItem fromHeader = matchedImage(20.81, 20.81);
    fromHeader.readingFromHeader = true;
    // The deviation of 0.81 would be large enough to warn, so the empty texts expected here come
    // from the Skipped status.
    PlanItem tooFar = matchedImage(20.0, 20.81);
    tooFar.status = ItemStatus::Skipped;  // the log's reading lay beyond the maximum gap
    PlanItem applied = matchedImage(20.51, 20.01);
    applied.status = ItemStatus::Updated;
    // Same numbers as `applied`, which does warn about 0.50; here isFolder alone keeps the line
    // and the warning empty.
    PlanItem folder = matchedImage(20.51, 20.01);
    folder.isFolder = true;
    folder.folderExplanation = "Ordner";
    PlanItem aocskyqu = matchedImage(20.0, 20.35);
    aocskyqu.headerSkyKeyword = "AOCSKYQU";

    const std::string dot = " \xC2\xB7 ";
    const std::string warning = "Warnung: FITS-Header MPSAS 20.01 weicht um 0.50 von der Messdatei ab";
    // The minus sign is the UTF-8 form of U+2212. Its literal is split before the digits because a
    // hex escape swallows each hex digit that follows, so "\x92" joined to "0.04" would be one
    // oversized escape. In the limit row, 20.81 - 20.51 is not exactly 0.30 in binary, yet it must
    // count as within the limit.
    const RemarkCase cases[] = {
        {"close", matchedImage(20.85, 20.81), "FITS-Header MPSAS: 20.81 (Abweichung \xE2\x88\x92" "0.04 zur Messdatei)",
         "", "Notiz"},
        {"header above the log", matchedImage(20.50, 20.60), "FITS-Header MPSAS: 20.60 (Abweichung +0.10 zur Messdatei)",
         "", "Notiz"},
        {"equal", matchedImage(20.5, 20.5), "FITS-Header MPSAS: 20.50 (Abweichung 0.00 zur Messdatei)", "",
         "Notiz"},
        {"exactly the limit", matchedImage(20.51, 20.81),
         "FITS-Header MPSAS: 20.81 (Abweichung +0.30 zur Messdatei)", "", "Notiz"},
        {"just beyond the limit", matchedImage(20.50, 20.81),
         "FITS-Header MPSAS: 20.81 (Abweichung +0.31 zur Messdatei)",
         "Warnung: FITS-Header MPSAS 20.81 weicht um 0.31 von der Messdatei ab",
         "Warnung: FITS-Header MPSAS 20.81 weicht um 0.31 von der Messdatei ab" + dot + "Notiz"},
        {"after apply", applied, "FITS-Header MPSAS: 20.01 (Abweichung \xE2\x88\x92" "0.50 zur Messdatei)", warning,
         warning + dot + "Notiz"},
        {"AOCSKYQU", aocskyqu, "FITS-Header AOCSKYQU: 20.35 (Abweichung +0.35 zur Messdatei)",
         "Warnung: FITS-Header AOCSKYQU 20.35 weicht um 0.35 von der Messdatei ab",
         "Warnung: FITS-Header AOCSKYQU 20.35 weicht um 0.35 von der Messdatei ab" + dot + "Notiz"},
        {"reading from the header", fromHeader, "Messwert aus FITS-Header MPSAS", "",
         "Messwert aus FITS-Header MPSAS" + dot + "Notiz"},
        {"log too far", tooFar, "", "", "Notiz"},
        {"no header value", matchedImage(20.5, std::nullopt), "", "", "Notiz"},
        {"folder", folder, "", "", "Notiz"},
    };
    for (const RemarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(headerValueLine(c.item), c.line);
        EXPECT_EQ(headerValueWarning(c.item), c.warning);
        EXPECT_EQ(noteWithRemark(c.item), c.hint);
        EXPECT_EQ(timeSourceText(c.item), c.item.isFolder ? "Ordner" : "DATE-OBS (HDU 0)") << "the time source alone";
    }
}

}  // namespace
}  // namespace sqm
