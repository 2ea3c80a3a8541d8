/*
 * Checks how text typed into the threshold and segment length controls is read, stored or refused.
 * ApplyEntry interprets the text in the units and the speed or pace mode of the WindowState,
 * stores km/h or metres there, and answers Accepted, Rejected or Ignored; a refused or ignored
 * entry leaves the stored value as it was. RebuildStatisticsTable goes the other way and turns the
 * stored values into control text, so one test feeds that text back in. AcceptedEntryForms
 * supplies the hint for the same controls and units, and its limits have to agree with what
 * ApplyEntry takes.
 */
#include "presentation/entry.h"

#include "presentation/statistics_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace drovik {
namespace {

// A window with one activity of two points, 10.4 km apart, ready for entries.
WindowState StateWithActivity(double total = 10400)
{
    WindowState state;
    Activity activity;
    activity.name = "Ride";
    // The points keep their default positions and times, as these tests need only an activity that
    // has a segment and a length.
    activity.points.resize(2);
    activity.segments.resize(1);
    activity.segments[0].pointCount = 2;
    // Distances are written straight in instead of being measured, which lets a test ask for a
    // track of zero or infinite length.
    activity.cumulativeDistance = {0, total};
    state.loadedFile.name = "ride.gpx";
    state.loadedFile.activities.push_back(activity);
    return state;
}

// Runs one text per case against a fresh state and compares both stored values, the one addressed
// and the one that must not move.
TEST(ApplyEntry, ParsesTheThresholdAndTheSegmentLengthInTheUnitsOnDisplay)
{
    // No accepted case stores 5 km/h or 2000 m, so finding these values afterwards proves that
    // nothing was written.
    constexpr double before = 5.0;        // km/h
    constexpr double lengthBefore = 2000; // metres
    // A rejected case repeats the earlier value in `stored`.
    struct Case {
        const char* what;
        bool useMiles;
        bool showSpeed;
        int control;
        const char* text;
        EntryResult result;
        double stored; // threshold km/h for 1016, length in metres for 1020
    };
    // A pace becomes a speed by 3600 / seconds: 6' 0" per km is 3600 / 360 = 10 km/h, and 8' 0"
    // per mile is 7.5 mph or 12.07 km/h. A pace of zero stores 0 instead of being divided by.
    // Speeds may reach 100 in the unit on display, so 100.5 mph is refused. Lengths are limited in
    // metres whatever the unit: 62 miles are 99779 m and pass, 62.2 miles are over 100 km. In
    // speed mode reading ends at the first character that is no part of a number, so "8:00" gives
    // 8.
    const Case cases[] = {
        {"kph", false, true, idThreshold, "12.5", EntryResult::Accepted, 12.5},
        {"kph upper limit", false, true, idThreshold, "100", EntryResult::Accepted, 100},
        {"kph zero", false, true, idThreshold, "0", EntryResult::Accepted, 0},
        {"kph with words after it", false, true, idThreshold, "  7 kph", EntryResult::Accepted, 7},
        {"kph too fast", false, true, idThreshold, "150", EntryResult::Rejected, before},
        {"kph negative", false, true, idThreshold, "-1", EntryResult::Rejected, before},
        {"kph no number", false, true, idThreshold, "fast", EntryResult::Rejected, before},
        {"kph not a number", false, true, idThreshold, "nan", EntryResult::Rejected, before},
        // "%lf" reads "0x" as the start of a hexadecimal number with no digits.
        {"kph hexadecimal prefix alone", false, true, idThreshold, "0x", EntryResult::Rejected,
         before},
        {"kph hexadecimal", false, true, idThreshold, "0x1p3", EntryResult::Accepted, 8},
        {"mph", true, true, idThreshold, "10", EntryResult::Accepted, 16.09344},
        {"mph too fast", true, true, idThreshold, "100.5", EntryResult::Rejected, before},
        {"km pace", false, false, idThreshold, "6' 0\"", EntryResult::Accepted, 10},
        {"km pace with seconds", false, false, idThreshold, "5' 30\"", EntryResult::Accepted,
         3600.0 / 330},
        {"km pace without blank or quote", false, false, idThreshold, "6'30",
         EntryResult::Accepted, 3600.0 / 390},
        {"km pace minutes only", false, false, idThreshold, "6", EntryResult::Rejected, before},
        {"km pace apostrophe only", false, false, idThreshold, "6'", EntryResult::Rejected, before},
        {"km pace blank before apostrophe", false, false, idThreshold, "6 ' 0",
         EntryResult::Rejected, before},
        {"km pace of zero", false, false, idThreshold, "0' 0\"", EntryResult::Accepted, 0},
        {"stationary in lower case", false, false, idThreshold, "stationary",
         EntryResult::Accepted, 0},
        {"km pace 100 minutes", false, false, idThreshold, "100' 59\"", EntryResult::Accepted,
         3600.0 / 6059},
        {"km pace too slow", false, false, idThreshold, "101' 0\"", EntryResult::Rejected, before},
        {"km pace 60 seconds", false, false, idThreshold, "5' 60\"", EntryResult::Rejected,
         before},
        {"km pace negative", false, false, idThreshold, "-1' 0\"", EntryResult::Rejected, before},
        {"km pace huge", false, false, idThreshold, "99999999999999999999' 0\"",
         EntryResult::Rejected, before},
        {"mile pace", true, false, idThreshold, "8' 0\"", EntryResult::Accepted, 7.5 * 1.609344},
        {"length km", false, false, idSegmentLength, "1", EntryResult::Accepted, 1000},
        {"length as the table writes it", false, false, idSegmentLength, "1.00 km",
         EntryResult::Accepted, 1000},
        {"length too short", false, false, idSegmentLength, "0.05", EntryResult::Rejected,
         lengthBefore},
        {"length too long", false, false, idSegmentLength, "100.1", EntryResult::Rejected,
         lengthBefore},
        {"length 100 km", false, false, idSegmentLength, "100", EntryResult::Accepted, 100000},
        {"length zero", false, false, idSegmentLength, "0", EntryResult::Accepted, 0},
        {"original in lower case", false, false, idSegmentLength, "original",
         EntryResult::Accepted, 0},
        {"length no number", false, false, idSegmentLength, "long", EntryResult::Rejected,
         lengthBefore},
        {"length hexadecimal prefix alone", false, false, idSegmentLength, "0x",
         EntryResult::Rejected, lengthBefore},
        {"length miles", true, false, idSegmentLength, "62", EntryResult::Accepted, 99779.328},
        {"length miles too long", true, false, idSegmentLength, "62.2", EntryResult::Rejected,
         lengthBefore},
        {"another control", false, false, idDecimalPlaces, "3", EntryResult::Ignored, before},
        // A decimal comma stands for the point when the text holds no point.
        {"kph with a decimal comma", false, true, idThreshold, "5,5", EntryResult::Accepted, 5.5},
        {"mph with a decimal comma and a unit", true, true, idThreshold, "12,5 mph",
         EntryResult::Accepted, 12.5 * 1.609344},
        {"kph with a point before the comma", false, true, idThreshold, "5.5,5",
         EntryResult::Accepted, 5.5},
        {"kph only the first comma", false, true, idThreshold, "5,5,5", EntryResult::Accepted, 5.5},
        {"kph comma out of range", false, true, idThreshold, "100,5", EntryResult::Rejected, before},
        {"length with a decimal comma", false, false, idSegmentLength, "1,5",
         EntryResult::Accepted, 1500},
        {"length comma in miles", true, false, idSegmentLength, "0,5", EntryResult::Accepted,
         804.672},
        {"length comma too short", false, false, idSegmentLength, "0,05", EntryResult::Rejected,
         lengthBefore},
        // Paces never take a decimal comma: "5,5" is no pace.
        {"km pace with a comma", false, false, idThreshold, "5,5", EntryResult::Rejected, before},
        // Minutes and seconds with a colon, as watches write them.
        {"mile pace with a colon", true, false, idThreshold, "8:00", EntryResult::Accepted,
         7.5 * 1.609344},
        {"km pace with a colon", false, false, idThreshold, "5:30", EntryResult::Accepted,
         3600.0 / 330},
        {"km pace colon and blank", false, false, idThreshold, " 5: 30 /km", EntryResult::Accepted,
         3600.0 / 330},
        {"km pace colon of zero", false, false, idThreshold, "0:00", EntryResult::Accepted, 0},
        {"km pace colon 100 minutes", false, false, idThreshold, "100:59", EntryResult::Accepted,
         3600.0 / 6059},
        {"km pace colon too slow", false, false, idThreshold, "101:00", EntryResult::Rejected,
         before},
        {"km pace colon 60 seconds", false, false, idThreshold, "5:60", EntryResult::Rejected,
         before},
        {"km pace colon negative", false, false, idThreshold, "-1:00", EntryResult::Rejected,
         before},
        {"km pace colon minutes only", false, false, idThreshold, "5:", EntryResult::Rejected,
         before},
        {"km pace colon blank before it", false, false, idThreshold, "5 :30",
         EntryResult::Rejected, before},
        {"speed mode takes no colon", false, true, idThreshold, "8:00", EntryResult::Accepted, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // State and view are new for each case, so no entry can lean on the result of the one
        // before.
        WindowState state = StateWithActivity();
        state.useMiles = c.useMiles;
        state.showSpeed = c.showSpeed;
        state.movingThreshold = before;
        state.loadedFile.activities[0].resegmentLength = lengthBefore;
        TableView view;
        EXPECT_EQ(ApplyEntry(state, view, c.control, c.text), c.result);
        // An entry for one control must not disturb the other value. The case of another control
        // takes the second branch, where both values have to be unchanged.
        if (c.control == idSegmentLength) {
            // EXPECT_DOUBLE_EQ allows a few units in the last place, as the expected products may
            // round differently from the conversion under test.
            EXPECT_DOUBLE_EQ(state.loadedFile.activities[0].resegmentLength, c.stored);
            EXPECT_DOUBLE_EQ(state.movingThreshold, before);
        } else {
            EXPECT_DOUBLE_EQ(state.movingThreshold, c.stored);
            EXPECT_DOUBLE_EQ(state.loadedFile.activities[0].resegmentLength, lengthBefore);
        }
    }
}

// Typing back exactly what a control shows is accepted, but it stores the rounded figure and not
// the value behind it.
TEST(ApplyEntry, StoresWhatARoundedDisplayShows)
{
    struct Case {
        const char* what;
        bool useMiles;
        bool showSpeed;
        int decimals;
        int control;
        double value; // threshold km/h or length in metres before the round trip
        const char* shown;
        double stored;
    };
    // 1609.344 m shows as "2 km" without decimals and comes back as 2000 m. 8 km/h is 4.971 mph,
    // or 724.2 s per mile; the display has 12' 04", which is 724 s, and returns as 8.002 km/h.
    // Only the last case survives unchanged, because 10.00 mph loses nothing in rounding.
    const Case cases[] = {
        {"a mile in whole km", false, false, 0, idSegmentLength, 1609.344, "2 km", 2000},
        {"1 mph in whole kph", false, true, 0, idThreshold, 1.609344, "2", 2},
        {"8 kph as a mile pace", true, false, 2, idThreshold, 8, "12' 04\"",
         3600.0 / 724 * 1.609344},
        {"10 mph with 2 decimals", true, true, 2, idThreshold, 16.09344, "10.00", 16.09344},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowState state = StateWithActivity();
        state.useMiles = c.useMiles;
        state.showSpeed = c.showSpeed;
        state.decimalPlaces = c.decimals;
        // Just the value under test is set, the other keeps its default.
        if (c.control == idThreshold) {
            state.movingThreshold = c.value;
        } else {
            state.loadedFile.activities[0].resegmentLength = c.value;
        }
        TableView view;
        // The rebuild writes the stored value into the control as text, in the units set above.
        RebuildStatisticsTable(state, view);
        // A copy, so that the text handed to ApplyEntry does not share storage with the view which
        // that call may rewrite.
        const std::string shown = view.control(c.control).text;
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ApplyEntry(state, view, c.control, shown), EntryResult::Accepted);
        const double stored = c.control == idThreshold
                                  ? state.movingThreshold
                                  : state.loadedFile.activities[0].resegmentLength;
        EXPECT_DOUBLE_EQ(stored, c.stored);
    }
}

// Besides the range of the length itself there is a limit on how many windows it would cut the
// track into.
TEST(ApplyEntry, RefusesLengthsThatWouldCutTooManyWindows)
{
    struct Case {
        const char* what;
        double total; // metres
        const char* text;
        EntryResult result;
        double stored;
    };
    // 100,000,001 m in windows of 1 km make 100,001 windows, which is still accepted; in windows
    // of 100 m they make 1,000,001, which is not, although 0.1 km is an allowed length. An
    // infinite track can take no length, yet ORIGINAL must work on it, since it stores 0 and cuts
    // nothing. A track of no length raises no objection.
    const Case cases[] = {
        {"a hundred thousand and one windows", 1e8 + 1, "1", EntryResult::Accepted, 1000},
        {"a million and one windows", 1e8 + 1, "0.1", EntryResult::Rejected, 0},
        {"an infinite track", std::numeric_limits<double>::infinity(), "1", EntryResult::Rejected,
         0},
        {"an infinite track back to its own segments", std::numeric_limits<double>::infinity(),
         "ORIGINAL", EntryResult::Accepted, 0},
        {"a track of no length", 0, "1", EntryResult::Accepted, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowState state = StateWithActivity(c.total);
        state.useMiles = false;
        TableView view;
        EXPECT_EQ(ApplyEntry(state, view, idSegmentLength, c.text), c.result);
        // The length starts at 0, so a refused case expects 0. For ORIGINAL the stored 0 is no
        // proof by itself and the result checked above decides.
        EXPECT_DOUBLE_EQ(state.loadedFile.activities[0].resegmentLength, c.stored);
    }
}

// The hint depends on the state alone, so no view or loaded file is needed.
TEST(AcceptedEntryForms, NamesTheFormsOfTheUnitsOnDisplay)
{
    struct Case {
        bool useMiles;
        bool showSpeed;
        int control;
        const char* text;
    };
    // The speed limit is 100 in either unit, while the length limits stay in metres and kilometres
    // even when miles are typed. Speed or pace mode matters only to the threshold. A control
    // without typed forms here gets an empty text.
    const Case cases[] = {
        {false, true, idThreshold, "Type a speed from 0 to 100 kph, such as 12.5."},
        {true, true, idThreshold, "Type a speed from 0 to 100 mph, such as 12.5."},
        {false, false, idThreshold,
         "Type a pace per km such as 8' 00\" or 8:00 (at most 100' 59\"), or Stationary."},
        {true, false, idThreshold,
         "Type a pace per mile such as 8' 00\" or 8:00 (at most 100' 59\"), or Stationary."},
        {false, false, idSegmentLength,
         "Type a length in km such as 1.5 (from 100 m to 100 km), or ORIGINAL."},
        {true, true, idSegmentLength,
         "Type a length in miles such as 1.5 (from 100 m to 100 km), or ORIGINAL."},
        {false, false, idDecimalPlaces, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowState state;
        state.useMiles = c.useMiles;
        state.showSpeed = c.showSpeed;
        EXPECT_EQ(AcceptedEntryForms(state, c.control), c.text);
    }
}

// Ignored differs from Rejected: the text "1" is a valid length, but there is nothing it could
// apply to.
TEST(ApplyEntry, IgnoresTheSegmentLengthWhereNoActivityCanTakeIt)
{
    WindowState outOfOrder = StateWithActivity();
    // With -1 the activity cannot be cut into windows of equal distance, and the entry must not
    // overwrite that mark.
    outOfOrder.loadedFile.activities[0].resegmentLength = -1;
    TableView view;
    EXPECT_EQ(ApplyEntry(outOfOrder, view, idSegmentLength, "1"), EntryResult::Ignored);
    EXPECT_EQ(outOfOrder.loadedFile.activities[0].resegmentLength, -1);

    WindowState empty;
    // Without an activity the entry has to return before it looks for one to change.
    EXPECT_EQ(ApplyEntry(empty, view, idSegmentLength, "1"), EntryResult::Ignored);
    // The threshold is the window's, not an activity's: it is taken without a file.
    empty.showSpeed = true;
    // Units were not set, so the 3 is read in the default miles and stored as 4.828 km/h.
    EXPECT_EQ(ApplyEntry(empty, view, idThreshold, "3"), EntryResult::Accepted);
    EXPECT_DOUBLE_EQ(empty.movingThreshold, 3 * 1.609344);
}

} // namespace
} // namespace drovik
