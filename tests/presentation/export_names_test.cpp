/*
 * Checks how an activity gets its name from the activities.csv of an export. ReadExportNameList
 * turns the text of such a list into pairs of file and name, ExportNamePlaces says where a list
 * may stand for a given path, and FindExportName joins the two to look a file up. ApplyExportName
 * then decides whether the name found may replace the one in the loaded file.
 */
#include "presentation/export_names.h"

#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace drovik {
namespace {

TEST(ReadExportNameList, TakesTheTwoColumnsWhereverTheyStand)
{
    struct Case {
        const char* what;
        std::string text;
        std::optional<ExportNameList> names;
    };
    // Two results must stay apart: a header that lacks either column gives no list, while a good
    // header whose rows name nothing gives an empty one. The first case also covers a byte order
    // mark, CRLF line ends, commas and doubled quotes inside quoted fields, and a row with no
    // file, which is left out.
    const Case cases[] = {
        {"as a service writes it",
         "\xEF\xBB\xBF" "Activity ID,Activity Date,Activity Name,Activity Type,Filename\r\n"
         "1,\"Jan 1, 2024\",Morning Ride,Ride,activities/1.fit.gz\r\n"
         "2,\"Jan 2, 2024\",\"Lunch \"\"tempo\"\" run, hills\",Run,activities/2.gpx\r\n"
         "3,\"Jan 3, 2024\",Yoga,Yoga,\r\n",
         ExportNameList{{"activities/1.fit.gz", "Morning Ride"}, {"activities/2.gpx", "Lunch \"tempo\" run, hills"}}},
        {"a name over two lines, LF line ends", "Filename,Activity Name\nride.fit,\"Two\nlines\"\n",
         ExportNameList{{"ride.fit", "Two\nlines"}}},
        {"a row without a name", "Filename,Activity Name\nride.fit\n", ExportNameList{}},
        {"no name column", "Filename,Name\nride.fit,Ride\n", std::nullopt},
        {"no file column", "File,Activity Name\nride.fit,Ride\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadExportNameList(c.text), c.names);
    }
}

TEST(ExportNamePlaces, AreTheFilesFolderAndTheTwoAbove)
{
    const auto places = [](const std::string& path) {
        std::vector<std::string> texts;
        for (const ExportNamePlace& place : ExportNamePlaces(path)) {
            texts.push_back(place.listPath + " " + place.relativePath);
        }
        return texts;
    };
    // Places come nearest first, and the path relative to the list grows by one folder at each
    // step. The search ends early when the path has no more folders, as in the cases below.
    EXPECT_EQ(places("/e/x/activities/1.fit"),
              (std::vector<std::string>{"/e/x/activities/activities.csv 1.fit", "/e/x/activities.csv activities/1.fit",
                                        "/e/activities.csv x/activities/1.fit"}));
    EXPECT_EQ(places("/a/1.fit"), (std::vector<std::string>{"/a/activities.csv 1.fit", "/activities.csv a/1.fit"}));
    EXPECT_EQ(places("b/1.fit"), (std::vector<std::string>{"b/activities.csv 1.fit", "activities.csv b/1.fit"}));
    EXPECT_EQ(places("1.fit"), (std::vector<std::string>{"activities.csv 1.fit"}));
}

// The nearest list names the file, in a folder or in an archive; a list
// nearer the file that leaves it out is not passed over for one above.
TEST(FindExportName, ReadsTheNearestListInAFolderOrAnArchive)
{
    test::TemporaryFolder folder;
    const std::string list = "Filename,Activity Name\nactivities/1.fit.gz,Morning Ride\nactivities/2.fit,Other\n";
    // The outer list stands one folder above activities and names its files with that folder in
    // front; the inner list stands beside its own file.
    std::filesystem::create_directories(folder.path() / "export/activities/inner");
    folder.Write("export/activities.csv", list);
    folder.Write("export/activities/inner/activities.csv", "Filename,Activity Name\n9.fit,Nine\n");
    const std::string zip = folder.Write("export.zip", test::ZipBytes({{"activities.csv", list}}));
    const std::string root = folder.path().string();
    EXPECT_EQ(FindExportName(root + "/export/activities/1.fit.gz"), std::optional<std::string>("Morning Ride"));
    EXPECT_EQ(FindExportName(root + "/export/activities/3.fit"), std::nullopt);
    EXPECT_EQ(FindExportName(root + "/export/activities/inner/9.fit"), std::optional<std::string>("Nine"));
    EXPECT_EQ(FindExportName(root + "/export/activities/inner/2.fit"), std::nullopt);
    // The path runs on into the archive as if it were a folder.
    EXPECT_EQ(FindExportName(zip + "/activities/2.fit"), std::optional<std::string>("Other"));
    EXPECT_EQ(FindExportName(root + "/elsewhere/1.fit.gz"), std::nullopt);
}

// The export's name wins over a name made from the sport (a FIT file's) or
// none, not over a name the file holds.
TEST(ApplyExportName, ReplacesOnlyNamesTheFileDoesNotHold)
{
    struct Case { SourceKind kind; const char* name; const char* shown; bool changed; };
    // The result tells whether a name was changed, not whether it could be: in the last case a FIT
    // name may be replaced, but already equals the export's, so the answer is false.
    const Case cases[] = {
        {FitLaps, "Cycling", "Morning Ride", true},
        {FromPoints, "", "Morning Ride", true},
        {FromPoints, "Track of the day", "Track of the day", false},
        {TcxLaps, "2024-01-01T09:00:00Z", "2024-01-01T09:00:00Z", false},
        {FitLaps, "Morning Ride", "Morning Ride", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedFile file;
        file.kind = c.kind;
        file.activities.resize(1);
        file.activities[0].name = c.name;
        EXPECT_EQ(ApplyExportName(file, "Morning Ride"), c.changed);
        EXPECT_EQ(file.activities[0].name, c.shown);
    }
}

} // namespace
} // namespace drovik
