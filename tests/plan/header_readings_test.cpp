// The capture program's sky value as a reading: taken by an image without a log reading in
// reach when the option is on, and shown beside the log's reading otherwise.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "plan/header_values.h"
#include "plan/naming.h"
#include "plan/preview.h"
#include "plan/preview_texts.h"
#include "preview_fixture.h"

namespace sqm::test {
namespace {

// A middle dot in UTF-8 between spaces. The space after it also ends the hex escape, which would
// otherwise take in any hex digits that follow.
const std::string dot = " \xC2\xB7 ";
// Begins with a space because it is appended to a time source or another sentence of the note.
const std::string header = " FITS-Header: SQM schreiben/aktualisieren.";

class HeaderReadings : public PreviewFixture {
protected:
    // A log of 20:00 to 20:20 UTC; images at 20:00 and 20:10 within its reach, from 21:00 on
    // beyond it. The 20:10 image's MPSAS lies 0.50 below the log.
    RunOptions halfNight(bool useHeaderValues) {
        // Each setting gets its own folder, so one test can build both without sharing files.
        const fs::path night = useHeaderValues ? "On" : "Off";
        const fs::path log = writeLog((night / "night.csv").string(),
                                      "2024-02-01;20:00:00;20.50\n2024-02-01;20:10:00;20.52\n"
                                      "2024-02-01;20:20:00;20.54\n");
        // Only 0.02 below the log's 20.50, too little for a warning.
        writeImage(night / "Obj/a.fits", "2024-02-01T20:00:00", {card("MPSAS", "20.48")});
        writeImage(night / "Obj/b.fits", "2024-02-01T20:10:00", {card("MPSAS", "20.02")});
        writeImage(night / "Obj/c.fits", "2024-02-01T21:00:00", {card("MPSAS", "20.90")});
        writeImage(night / "Obj/d.fits", "2024-02-01T21:10:00");
        // A value that is not a number, which must be neither used nor, with the option on, passed
        // over in silence.
        writeImage(night / "Obj/e.fits", "2024-02-01T21:20:00", {card("MPSAS", "abc")});
        RunOptions run = options({root() / night / "Obj"}, {log});
        run.useHeaderValues = useHeaderValues;
        return run;
    }
};

struct RowCase {
    const char* image;
    ItemStatus status;
    std::optional<double> sqm;  // absent: no reading that counts
    bool fromHeader;
    std::string note;
    std::string remark;  // what hint and list add after the separator; empty: nothing
};

TEST_F(HeaderReadings, AnImageBeyondTheLogTakesItsOwnHeaderValueOnlyWithTheOption) {
    // The exposure time of c.fits, 21:00.
    const double c = eightPm + 3600;
    const std::string warning = "Warnung: FITS-Header MPSAS 20.02 weicht um 0.50 von der Messdatei ab";
    // Distances are measured to the last log reading at 20:20: 50 minutes for 21:10 and 60 minutes
    // for 21:20.
    const std::string tooFarD = "Messwert zu weit entfernt: 3000.0 s (Maximum 1000.0 s).";
    const std::string tooFarE = "Messwert zu weit entfernt: 3600.0 s (Maximum 1000.0 s).";
    const std::string unusable = " MPSAS = abc ist keine Zahl. Nicht verwendet.";
    const std::string csv = " CSV: night.csv";
    struct Run {
        bool option;
        std::vector<RowCase> rows;
        // The expected folder row: the mean over the images that count, and how many they are. A
        // value from a header weighs as much as one from the log.
        double mean;
        std::uint64_t valid;
    };
    const Run runs[] = {
        {false,
         {
             {"a.fits", ItemStatus::Ready, 20.50, false, "DATE-OBS (HDU 0)" + header + csv, ""},
             {"b.fits", ItemStatus::Ready, 20.52, false, "DATE-OBS (HDU 0)" + header + csv, warning},
             {"c.fits", ItemStatus::Skipped, std::nullopt, false,
              "Messwert zu weit entfernt: 2400.0 s (Maximum 1000.0 s)." + csv, ""},
             {"d.fits", ItemStatus::Skipped, std::nullopt, false, tooFarD + csv, ""},
             {"e.fits", ItemStatus::Skipped, std::nullopt, false, tooFarE + csv, ""},
         },
         (20.50 + 20.52) / 2, 2},
        {true,
         {
             {"a.fits", ItemStatus::Ready, 20.50, false, "DATE-OBS (HDU 0)" + header + csv, ""},
             {"b.fits", ItemStatus::Ready, 20.52, false, "DATE-OBS (HDU 0)" + header + csv, warning},
             {"c.fits", ItemStatus::Ready, 20.90, true, "DATE-OBS (HDU 0)" + header, "Messwert aus FITS-Header MPSAS"},
             // Ten minutes from c's header value, yet never matched to it.
             {"d.fits", ItemStatus::Skipped, std::nullopt, false, tooFarD + csv, ""},
             {"e.fits", ItemStatus::Skipped, std::nullopt, false, tooFarE + unusable + csv, ""},
         },
         (20.50 + 20.52 + 20.90) / 3, 3},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.option ? "option on" : "option off");
        const Plan plan = buildPreview(halfNight(run.option), {});
        const fs::path folderOfImages = plan.options.objectFolders.front();
        // One item for each image and one for the folder.
        ASSERT_EQ(plan.items.size(), run.rows.size() + 1);
        for (const RowCase& row : run.rows) {
            SCOPED_TRACE(row.image);
            const PlanItem& item = itemFor(plan.items, folderOfImages / row.image);
            EXPECT_EQ(item.status, row.status);
            EXPECT_EQ(item.note, row.note);
            EXPECT_EQ(item.readingFromHeader, row.fromHeader);
            // An image beyond the log still carries its nearest reading, so both conditions are
            // needed to tell whether the value counts.
            const bool counts = item.hasReading && withinMaxGap(item.gap, plan.options.maxGapSeconds);
            EXPECT_EQ(counts, row.sqm.has_value());
            if (row.sqm) {
                EXPECT_EQ(item.sqm, *row.sqm);
                // The value always goes into the name with two decimals, as in c_SQM_20.90.fits.
                EXPECT_EQ(item.target, folderOfImages / (fs::path(row.image).stem().string() + "_SQM_" +
                                                          formatFixed(*row.sqm, 2) + ".fits"));
            }
            EXPECT_EQ(timeSourceText(item), "DATE-OBS (HDU 0)");
            // Column 6 shows the note.
            EXPECT_EQ(previewRowTexts(item, &plan)[6], row.remark.empty() ? row.note : row.remark + dot + row.note)
                << "the remark first, where a cut-off column still shows it";
            if (row.fromHeader) {
                // A header value belongs to the exposure itself, so its time is the image's own,
                // the gap is zero and no log is named.
                EXPECT_EQ(item.exposureTime, c);
                EXPECT_EQ(item.readingTime, c);
                EXPECT_EQ(item.gap, 0);
                EXPECT_TRUE(item.csvFile.empty());
                EXPECT_FALSE(item.readingFromCommunityLog);
            }
        }
        const PlanItem& folder = plan.items.back();
        ASSERT_TRUE(folder.isFolder);
        EXPECT_EQ(folder.validCount, run.valid);
        // All five images are either valid or invalid; with the option on that is three and two.
        EXPECT_EQ(folder.invalidCount, 5 - run.valid);
        EXPECT_DOUBLE_EQ(folder.sqm, run.mean);
    }
}

TEST_F(HeaderReadings, WithoutALogEveryImageWithAHeaderValueTakesItAndTheOthersAreSkipped) {
    writeImage("Obj/Red/x.fits", "2024-02-01T20:00:00", {card("MPSAS", "20.80")});
    // AOCSKYQU is used when MPSAS is absent. SQM is the card this program writes, so it is no
    // source of a reading: its 18.00 must have no effect here, and z.fits, which has nothing else,
    // stays without a value.
    writeImage("Obj/Red/y.fits", "2024-02-01T20:05:00", {card("AOCSKYQU", "19.90"), card("SQM", "18.00")});
    writeImage("Obj/Red/z.fits", "2024-02-01T20:10:00", {card("SQM", "20.85")});
    RunOptions run = options({root() / "Obj"}, {});

    // The inner catch checks the message and the outer macro the type.
    EXPECT_THROW(
        {
            try {
                buildPreview(run, {});
            } catch (const Error& refused) {
                EXPECT_STREQ(refused.what(), "Bitte mindestens eine Lumerix-CSV auswaehlen.");
                // Passed on so that EXPECT_THROW still sees the exception; swallowed here, it
                // would count as not thrown.
                throw;
            }
        },
        Error);

    // The same options that were just refused are accepted once headers may supply the values.
    run.useHeaderValues = true;
    const Plan plan = buildPreview(run, {});

    EXPECT_TRUE(plan.options.csvFiles.empty());
    EXPECT_TRUE(plan.options.csvPath.empty());
    EXPECT_TRUE(plan.csvStamps.empty());
    EXPECT_TRUE(plan.measurements.readings.empty());
    // Without a log there is no stamp to compare, and the check must accept that.
    EXPECT_EQ(verifyCsvStamps(plan), 0u);
    const PlanItem& x = itemFor(plan.items, root() / "Obj" / "Red" / "x.fits");
    EXPECT_EQ(x.status, ItemStatus::Ready);
    EXPECT_EQ(x.sqm, 20.80);
    EXPECT_TRUE(x.readingFromHeader);
    EXPECT_EQ(x.readingTime, x.exposureTime);
    // Here the folders carry their new names too, unlike in a target. Both hold the same two valid
    // images, so both get (20.80 + 19.90) / 2 = 20.35.
    EXPECT_EQ(x.currentPath, root() / "Obj_SQM_20.35" / "Red_SQM_20.35" / "x_SQM_20.80.fits");
    const PlanItem& y = itemFor(plan.items, root() / "Obj" / "Red" / "y.fits");
    EXPECT_EQ(y.sqm, 19.90);
    EXPECT_EQ(noteWithRemark(y), "Messwert aus FITS-Header AOCSKYQU" + dot + y.note);
    const PlanItem& z = itemFor(plan.items, root() / "Obj" / "Red" / "z.fits");
    EXPECT_EQ(z.status, ItemStatus::Skipped);
    EXPECT_FALSE(z.hasReading);
    EXPECT_EQ(z.note, "Kein Messwert: keine Messdatei und kein gueltiger Wert MPSAS oder AOCSKYQU im FITS-Header.");
    // Without a reading from a header there is no remark, so the note stands without a separator.
    EXPECT_EQ(noteWithRemark(z), z.note);
    // Two of the three images, since z.fits has no value.
    EXPECT_EQ(csvSummaryText(plan), "Keine CSV-Datei" + dot + "alle Messwerte aus den FITS-Headern: 2 Aufnahme(n)");
}

TEST_F(HeaderReadings, TheLogSummarySaysHowManyValuesCameFromHeadersOnlyWhenAnyDid) {
    const Plan without = buildPreview(halfNight(false), {});
    // The three log lines of halfNight and the times of the first and last.
    const std::string logs = "1 CSV-Datei(en)" + dot + "3 Messzeitpunkte" + dot +
                             "2024-02-01 20:00:00 UTC bis 2024-02-01 20:20:00 UTC";
    EXPECT_EQ(csvSummaryText(without), logs);
    // Only c.fits takes its header value; a.fits and b.fits have one too but keep the log's
    // reading, so the count is 1.
    const Plan with = buildPreview(halfNight(true), {});
    EXPECT_EQ(csvSummaryText(with),
              logs + dot + "1 Messwert(e) aus den FITS-Headern" + dot + "Messwerte aus FITS-Header erlaubt");
}

}  // namespace
}  // namespace sqm::test
