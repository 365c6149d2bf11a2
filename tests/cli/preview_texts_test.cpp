// The texts of the preview list, shared by the window and the command line.

#include "plan/preview_texts.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace sqm {
namespace {

namespace fs = std::filesystem;

// Lies in winter, when Central European time is one hour ahead of UTC; the July time below lies in
// summer, two hours ahead. Together they tell a fixed offset from the seasonal rule.
constexpr double march1At201530 = 1709324130;  // 2024-03-01 20:15:30 UTC
constexpr double july1At200000 = 1719864000;   // 2024-07-01 20:00:00 UTC (summer time)

// A ready image with a reading, used wherever a test varies just the exposure or the plan. The gap
// is set to 12.54 on its own, not computed from the two times, so that the shown 12.5 proves
// rounding to one decimal.
PlanItem matchedImage(double exposure) {
    PlanItem item;
    item.source = fs::path("Objekt") / "Red" / "Red_0001.fits";
    item.target = fs::path("Objekt") / "Red" / "Red_0001_SQM_20.85.fits";
    item.status = ItemStatus::Ready;
    item.hasReading = true;
    item.exposureTime = exposure;
    item.readingTime = exposure + 12.5;
    item.sqm = 20.8549;
    item.gap = 12.54;
    item.note = "DATE-OBS";
    return item;
}

// A plan with "Objekt" as its one object folder; rows are told apart as object or filter folders
// by comparing their source with this list.
Plan planWithBase(TimeBase base) {
    Plan plan;
    plan.options.csvTimeBase = base;
    plan.options.objectFolders = {fs::path("Objekt")};
    return plan;
}

TEST(PreviewRowTexts, MatchedImageShowsLocalTimeValueGapAndNewName) {
    const Plan plan = planWithBase(TimeBase::UtcPlus2);
    // The fixed offset holds in winter too: 20:15:30 UTC becomes 22:15:30, where the seasonal rule
    // would give 21:15:30.
    const PreviewRow row = previewRowTexts(matchedImage(march1At201530), &plan);
    EXPECT_EQ(row[0], "Bereit");
    // The list shows the file name without its folders, for the old name here and for the new one
    // below.
    EXPECT_EQ(row[1], "Red_0001.fits");
    EXPECT_EQ(row[2], "2024-03-01 22:15:30");
    EXPECT_EQ(row[3], "20.85");
    EXPECT_EQ(row[4], "12.5");
    EXPECT_EQ(row[5], "Red_0001_SQM_20.85.fits");
    EXPECT_EQ(row[6], "DATE-OBS");
}

TEST(PreviewRowTexts, ExposureColumnFollowsTheLogsTimeBase) {
    const struct {
        const Plan* plan;
        double exposure;
        const char* shown;
    } cases[] = {
        {nullptr, march1At201530, "2024-03-01 21:15:30"},  // no preview: Central European rule, winter
        {nullptr, july1At200000, "2024-07-01 22:00:00"},   // summer
    };
    // A null plan is a valid argument and stands for a list without a preview; times then follow
    // the seasonal rule.
    for (const auto& c : cases) EXPECT_EQ(previewRowTexts(matchedImage(c.exposure), c.plan)[2], c.shown);
    const Plan utc = planWithBase(TimeBase::Utc);
    const Plan plus1 = planWithBase(TimeBase::UtcPlus1);
    const Plan local = planWithBase(TimeBase::Local);
    EXPECT_EQ(previewRowTexts(matchedImage(july1At200000), &utc)[2], "2024-07-01 20:00:00");
    // UtcPlus1 stays at one hour in July, so 20:00 is shown as 21:00, while Local below adds the
    // summer hour and shows 22:00.
    EXPECT_EQ(previewRowTexts(matchedImage(july1At200000), &plus1)[2], "2024-07-01 21:00:00");
    EXPECT_EQ(previewRowTexts(matchedImage(july1At200000), &local)[2], "2024-07-01 22:00:00");
}

TEST(PreviewRowTexts, ImageWithoutReadingShowsOnlyStatusNameAndNote) {
    PlanItem item;
    item.source = fs::path("Objekt") / "a.fits";
    item.status = ItemStatus::Failed;
    item.note = "Keine Aufnahmezeit im FITS-Header gefunden.";
    const PreviewRow row = previewRowTexts(item, nullptr);
    // Compares the whole row, so a default time or a zero leaking into one of the four blank
    // columns fails the test.
    EXPECT_EQ(row, (PreviewRow{"Fehler", "a.fits", "", "", "", "", "Keine Aufnahmezeit im FITS-Header gefunden."}));
}

TEST(PreviewRowTexts, FolderRowsNameObjectAndFilterFolders) {
    const Plan plan = planWithBase(TimeBase::Local);
    PlanItem object;
    // Equal to the plan's object folder, which is what earns the row its "[Objekt]" mark.
    object.source = fs::path("Objekt");
    object.target = fs::path("Objekt_SQM_20.86");
    object.isFolder = true;
    object.validCount = 12;
    object.invalidCount = 3;
    object.sqm = 20.8549;
    // Copies the counts and the mean as well, so the filter row differs only in what is changed
    // after this line.
    PlanItem filter = object;
    filter.source = fs::path("Objekt") / "Red";
    filter.target.clear();
    // The copied mean of 20.8549 stays in the item. The blank value cell must therefore follow
    // from the count of valid images, not from the number stored.
    filter.validCount = 0;

    const PreviewRow objectRow = previewRowTexts(object, &plan);
    EXPECT_EQ(objectRow[1], "[Objekt] Objekt");
    // Counts the valid images alone: the 3 invalid ones are not added to the 12.
    EXPECT_EQ(objectRow[2], "\xC3\x98 aus 12 Aufnahmen");
    EXPECT_EQ(objectRow[3], "20.85");
    EXPECT_EQ(objectRow[4], "");
    EXPECT_EQ(objectRow[5], "Objekt_SQM_20.86");

    const PreviewRow filterRow = previewRowTexts(filter, &plan);
    EXPECT_EQ(filterRow[1], "[Ordner] Red");
    EXPECT_EQ(filterRow[2], "\xC3\x98 aus 0 Aufnahmen");
    EXPECT_EQ(filterRow[3], "");  // no valid image, no mean
    // Without a preview no folder is known as an object folder.
    EXPECT_EQ(previewRowTexts(object, nullptr)[1], "[Ordner] Objekt");
}

TEST(PreviewRowTexts, HeaderRowsOfAnUndoShowTheirValue) {
    PlanItem item;
    item.source = fs::path("a.fits");
    // No reading is set, yet the value must appear: for a header row it comes straight from the
    // item, with two decimals, so 19.5 reads 19.50.
    item.isHeaderRow = true;
    item.sqm = 19.5;
    item.status = ItemStatus::Restored;
    const PreviewRow row = previewRowTexts(item, nullptr);
    EXPECT_EQ(row[0], "Wiederhergestellt");
    EXPECT_EQ(row[1], "[Header] a.fits");
    EXPECT_EQ(row[3], "19.50");
}

// Local time is applied from 1996-01-01 00:00:00 UTC on, which is 820454400. One second earlier
// the time stays in UTC and says so with a suffix; at the limit it is shifted by an hour and has
// none.
TEST(PreviewRowTexts, ExposureBeforeTheZoneRuleIsShownInUtc) {
    EXPECT_EQ(previewRowTexts(matchedImage(0), nullptr)[2], "1970-01-01 00:00:00 UTC");
    const Plan plan = planWithBase(TimeBase::Local);
    EXPECT_EQ(previewRowTexts(matchedImage(820454399), &plan)[2], "1995-12-31 23:59:59 UTC");
    EXPECT_EQ(previewRowTexts(matchedImage(820454400), &plan)[2], "1996-01-01 01:00:00");
}

// Uses numbers instead of names, so the colours are tied to the numeric values of the statuses and
// a reordered enum shows up here. The value -1 checks the fallback, which has the same colour as 1
// and 6.
TEST(StatusColour, EveryStatusHasItsColour) {
    const struct {
        int status;
        RowColour colour;
    } cases[] = {{0, {26, 99, 61}},  {1, {70, 76, 83}},  {2, {130, 92, 29}}, {3, {165, 38, 38}},
                 {4, {26, 99, 61}},  {5, {26, 99, 61}},  {6, {70, 76, 83}},  {-1, {70, 76, 83}}};
    for (const auto& c : cases) EXPECT_EQ(statusColour(static_cast<ItemStatus>(c.status)), c.colour) << c.status;
}

// Builds rows from pairs of status and folder flag. They have no source path, and an image without
// a name counts as FITS in the summary.
std::vector<PlanItem> itemsWith(std::initializer_list<std::pair<ItemStatus, bool>> statuses) {
    std::vector<PlanItem> items;
    for (const auto& [status, folder] : statuses) {
        PlanItem item;
        item.status = status;
        item.isFolder = folder;
        items.push_back(item);
    }
    return items;
}

TEST(PlanSummaryText, CountsImagesFoldersAndStatuses) {
    const auto items = itemsWith({{ItemStatus::Ready, false},
                                  {ItemStatus::Skipped, false},
                                  {ItemStatus::Failed, false},
                                  {ItemStatus::Ready, true}});
    // Folders count among the statuses too: the 2 ready rows are one image and one folder. The
    // literal is split after \xBC because the b that follows is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(planSummaryText(items), "3 FITS / 1 Ordner  \xC2\xB7  2 bereit  \xC2\xB7  1 \xC3\xBC" "bersprungen  \xC2\xB7  1 Fehler");
}

TEST(PlanSummaryText, AddsAlreadyFineAndDoneOnlyWhenPresent) {
    const auto items = itemsWith({{ItemStatus::AlreadyFine, false},
                                  {ItemStatus::Updated, false},
                                  {ItemStatus::Restored, true},
                                  {static_cast<ItemStatus>(9), false}});
    // The 3 done rows are the updated image, the restored folder and the row with status 9, since
    // an unknown status counts as done.
    EXPECT_EQ(planSummaryText(items), "3 FITS / 1 Ordner  \xC2\xB7  0 bereit  \xC2\xB7  0 \xC3\xBC" "bersprungen  \xC2\xB7  0 Fehler"
                                      "  \xC2\xB7  1 bereits passend  \xC2\xB7  3 erledigt");
    // An empty list still shows the five fixed counts as 0; the two optional ones are left out.
    EXPECT_EQ(planSummaryText({}), "0 FITS / 0 Ordner  \xC2\xB7  0 bereit  \xC2\xB7  0 \xC3\xBC" "bersprungen  \xC2\xB7  0 Fehler");
}

// A night of FITS alone reads as it always did; XISF images are counted apart, and the headers
// the values came from are named as their images' formats are.
TEST(PlanSummaryText, CountsXisfImagesApart) {
    const auto image = [](const char* name) {
        PlanItem item;
        item.source = fs::path("Objekt") / name;
        item.status = ItemStatus::Ready;
        return item;
    };
    PlanItem folder = image("Red");
    folder.isFolder = true;
    // The 3 ready rows are the two images and the folder, so this part is the same in the three
    // cases and just the image counts in front vary.
    const std::string tail = " / 1 Ordner  \xC2\xB7  3 bereit  \xC2\xB7  0 \xC3\xBC" "bersprungen  \xC2\xB7  0 Fehler";
    EXPECT_EQ(planSummaryText({image("a.fits"), image("b.fits.fz"), folder}), "2 FITS" + tail);
    EXPECT_EQ(planSummaryText({image("a.fits"), image("b.xisf"), folder}), "1 FITS + 1 XISF" + tail);
    // With no FITS image the FITS part disappears instead of reading "0 FITS". The images have no
    // format flag set, so the name decides, in upper or lower case.
    EXPECT_EQ(planSummaryText({image("a.xisf"), image("b.XISF"), folder}), "2 XISF" + tail);
}

TEST(CsvSummaryText, NamesTheHeadersTheValuesCameFrom) {
    const auto fromHeader = [](const char* name) {
        PlanItem item;
        item.source = fs::path("Objekt") / name;
        item.readingFromHeader = true;
        return item;
    };
    const struct {
        std::vector<PlanItem> items;
        const char* withoutLog;
        const char* withLog;
    } cases[] = {
        {{fromHeader("a.fits"), fromHeader("b.fz")}, "aus den FITS-Headern: 2", "2 Messwert(e) aus den FITS-Headern"},
        {{fromHeader("a.xisf"), fromHeader("b.xisf")}, "aus den XISF-Headern: 2", "2 Messwert(e) aus den XISF-Headern"},
        {{fromHeader("a.fits"), fromHeader("b.xisf")}, "aus den FITS- und XISF-Headern: 2",
         "2 Messwert(e) aus den FITS- und XISF-Headern"},
    };
    for (const auto& c : cases) {
        // Each plan is asked twice: first with no log loaded, where the header values stand alone,
        // then with a log and one reading, where they are worded as an addition to it.
        Plan plan = planWithBase(TimeBase::Utc);
        plan.items = c.items;
        plan.items.push_back(PlanItem{});  // an image whose value came from the log counts in neither
        // An XISF name on purpose: if this row were counted, the number would be 3 instead of 2
        // and the all-FITS case would also name XISF headers.
        plan.items.back().source = fs::path("Objekt") / "c.xisf";
        EXPECT_NE(csvSummaryText(plan).find(c.withoutLog), std::string::npos) << csvSummaryText(plan);
        plan.measurements.sources = {fs::path("a.csv")};
        plan.measurements.readings = {Measurement{march1At201530, 20.1, "", 0}};
        EXPECT_NE(csvSummaryText(plan).find(c.withLog), std::string::npos) << csvSummaryText(plan);
    }
}

TEST(CsvSummaryText, ShowsFilesReadingsRangeAndDuplicates) {
    Plan plan = planWithBase(TimeBase::Local);
    plan.measurements.sources = {fs::path("a.csv"), fs::path("b.csv")};
    plan.measurements.readings = {Measurement{march1At201530, 20.1, "", 0}, Measurement{july1At200000, 20.2, "", 1}};
    // Each end of the range carries its own offset, +01:00 in March and +02:00 in July, as the
    // range may cross the change to summer time.
    EXPECT_EQ(csvSummaryText(plan),
              "2 CSV-Datei(en) \xC2\xB7 2 Messzeitpunkte \xC2\xB7 2024-03-01 21:15:30 +01:00 bis 2024-07-01 22:00:00 +02:00");
    // The count of removed duplicates is appended after the range, and it was absent above while
    // it was zero.
    plan.measurements.identicalDuplicates = 3;
    plan.options.csvTimeBase = TimeBase::Utc;
    EXPECT_EQ(csvSummaryText(plan), "2 CSV-Datei(en) \xC2\xB7 2 Messzeitpunkte \xC2\xB7 2024-03-01 20:15:30 UTC bis "
                                    "2024-07-01 20:00:00 UTC \xC2\xB7 3 identisches Duplikat entfernt");
}

// After a run the result and the info line count the same rows: a row that failed in the
// preview is still a failure, an image whose header was written but whose rename failed is one
// failure and no success.
TEST(RunCounts, AreTheInfoLinesCounts) {
    // The flag for a written header defaults to false; setting it on a failed row makes the case
    // that could be counted twice.
    const auto row = [](ItemStatus status, bool headerWritten = false) {
        PlanItem item;
        item.status = status;
        item.headerWritten = headerWritten;
        return item;
    };
    const struct {
        const char* name;
        std::vector<PlanItem> rows;
        std::uint64_t succeeded;
        std::uint64_t failed;
    } cases[] = {
        {"all done", {row(ItemStatus::Updated), row(ItemStatus::Updated)}, 2, 0},
        {"failed in the preview", {row(ItemStatus::Failed), row(ItemStatus::Updated), row(ItemStatus::Skipped)}, 1, 1},
        {"header written, rename failed", {row(ItemStatus::Failed, true), row(ItemStatus::Updated)}, 1, 1},
        {"undo", {row(ItemStatus::Restored), row(ItemStatus::Failed), row(ItemStatus::AlreadyFine)}, 1, 1},
        {"nothing", {}, 0, 0},
    };
    for (const auto& c : cases) {
        // Skipped and AlreadyFine rows count as neither success nor failure: the undo case has
        // three rows but gives 1 and 1.
        const RunCounts counts = runCounts(c.rows);
        EXPECT_EQ(counts.succeeded, c.succeeded) << c.name;
        EXPECT_EQ(counts.failed, c.failed) << c.name;
        const std::string summary = planSummaryText(c.rows);
        EXPECT_NE(summary.find(std::to_string(c.failed) + " Fehler"), std::string::npos) << c.name << ": " << summary;
        // The summary leaves out "erledigt" when nothing was done, so its end can be compared only
        // for a count above zero.
        if (c.succeeded > 0) {
            EXPECT_TRUE(summary.ends_with(std::to_string(c.succeeded) + " erledigt")) << c.name << ": " << summary;
        }
    }
}

// Compares the end of the text, so a tail of plain "UTC" proves that nothing was appended. When
// both settings are in use, the clock correction comes before the header values.
TEST(CsvSummaryText, SettingsThatChangeTheValuesAreNamedAtTheEnd) {
    const struct {
        double correction;
        bool headerValues;
        const char* tail;
    } cases[] = {
        {0, false, "UTC"},
        {0.04, false, "UTC"},  // rounds to 0: nothing is shifted the user could see
        {-60, false, "UTC \xC2\xB7 Uhrkorrektur \xE2\x88\x92" "60 min"},
        {30, false, "UTC \xC2\xB7 Uhrkorrektur +30 min"},
        {-7.5, false, "UTC \xC2\xB7 Uhrkorrektur \xE2\x88\x92" "7,5 min"},
        {0, true, "UTC \xC2\xB7 Messwerte aus FITS-Header erlaubt"},
        {-60, true, "UTC \xC2\xB7 Uhrkorrektur \xE2\x88\x92" "60 min \xC2\xB7 Messwerte aus FITS-Header erlaubt"},
    };
    for (const auto& c : cases) {
        Plan plan = planWithBase(TimeBase::Utc);
        plan.measurements.sources = {fs::path("a.csv")};
        plan.measurements.readings = {Measurement{march1At201530, 20.1, "", 0}};
        plan.options.clockCorrectionMinutes = c.correction;
        plan.options.useHeaderValues = c.headerValues;
        const std::string text = csvSummaryText(plan);
        EXPECT_TRUE(text.ends_with(c.tail)) << c.correction << " " << c.headerValues << ": " << text;
    }
}

// Unlike the summary, this sentence writes a positive correction without a plus sign: 15, not +15.
// Whole numbers have no decimals, while -45.5 keeps its one, after a comma.
TEST(CorrectionMismatchText, NamesTheCorrectionInUseAndTheSuggestion) {
    EXPECT_EQ(correctionMismatchText(-60, 0),
              "Die eingestellte CSV-Uhrkorrektur von \xE2\x88\x92" "60 Minuten passt nicht zu dieser Nacht; die "
              "Pr\xC3\xBC" "fung schl\xC3\xA4gt 0 Minuten vor.");
    EXPECT_EQ(correctionMismatchText(15, -45.5),
              "Die eingestellte CSV-Uhrkorrektur von 15 Minuten passt nicht zu dieser Nacht; die "
              "Pr\xC3\xBC" "fung schl\xC3\xA4gt \xE2\x88\x92" "45,5 Minuten vor.");
}

TEST(ProgressText, PrefixFollowsTheJobKind) {
    EXPECT_EQ(progressText(JobKind::Preview, 50), "FITS- oder XISF-Header gelesen: 50");
    EXPECT_EQ(progressText(JobKind::Apply, 7), "Eintr\xC3\xA4ge aktualisiert: 7");
    EXPECT_EQ(progressText(JobKind::Undo, 3), "\xC3\x84nderungen wiederhergestellt: 3");
    // A job kind outside the known ones falls back to the preview's wording.
    EXPECT_EQ(progressText(static_cast<JobKind>(9), 1), "FITS- oder XISF-Header gelesen: 1");
}

}  // namespace
}  // namespace sqm
