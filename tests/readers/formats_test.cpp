/*
 * Checks the table of activity formats and holds the project's hand-written files to it. The first
 * tests look a reader up by path and join the names for running text. The others read a resource,
 * manual page or packaging file with ProjectFile, cut lists out of it with Between or search it
 * for a phrase, and compare with the table, so a changed format fails here until those files
 * follow. Order counts where whole lists are compared.
 */
#include "readers/fit/fit_reader.h"
#include "readers/formats.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace drovik {
namespace {

TEST(ActivityFormats, TheExtensionFromTheLastDotOfTheNameChoosesTheReader)
{
    struct Case {
        const char* path;
        ActivityFileReader read; // null: no format
    };
    // Letter case is ignored, and only a dot in the last path component counts, so the folder in
    // /rides.gpx/notes chooses nothing. A name that is all extension, .fit, still matches, while a
    // trailing blank makes the extension an unknown one.
    const std::vector<Case> cases = {
        {"/rides/tour.gpx", &ReadGpxFileWithProgress},
        {"RIDE.GPX", &ReadGpxFileWithProgress},
        {"/rides/tour.2012.gpx", &ReadGpxFileWithProgress},
        {"run.Tcx", &ReadTcxFileWithProgress},
        {"/a.b/RIDE.FIT", &ReadFitFileWithProgress},
        {".fit", &ReadFitFileWithProgress},
        {"/rides/notes.xml", nullptr},
        {"/rides/tour.gpx.bak", nullptr},
        {"/rides.gpx/notes", nullptr},
        {"gpx", nullptr},
        {"/rides/tour.gpx ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const ActivityFormat* format = FindActivityFormat(c.path);
        if (c.read == nullptr) {
            EXPECT_EQ(format, nullptr);
        } else {
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->read, c.read);
        }
    }
}

TEST(ActivityFormats, ListsInRunningText)
{
    // The argument joins only the last two entries and brings its own blanks; the entries before
    // are joined by a comma and a blank.
    EXPECT_EQ(ExtensionsText(" or "), ".gpx, .tcx or .fit");
    EXPECT_EQ(ExtensionsText(" and "), ".gpx, .tcx and .fit");
    EXPECT_EQ(LabelsText(" & "), "GPX, TCX & FIT");
    EXPECT_EQ(ActivityFormats().front().extension, ".gpx");
}

// The files that tell the desktop which files the program opens are written
// by hand, so that each stays a plain file its own validator checks; this
// holds them to the table, so that a format added or changed there cannot be
// left out of them.

std::string ProjectFile(const std::string& name)
{
    std::ifstream in(std::string(DROVIK_SOURCE_DIR) + "/" + name, std::ios::binary);
    // EXPECT, because gtest's ASSERT macros cannot stand in a function that returns a value. An
    // unreadable file gives an empty string, and the caller's searches in it then fail too.
    EXPECT_TRUE(in) << "cannot read " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every text that stands between `open` and the next `close`.
std::vector<std::string> Between(const std::string& text, const std::string& open,
                                 const std::string& close)
{
    std::vector<std::string> found;
    // `open` must not be empty, or the search could find the same place again without end. A last
    // item with no `close` is left out.
    std::size_t at = text.find(open);
    while (at != std::string::npos) {
        const std::size_t start = at + open.size();
        const std::size_t end = text.find(close, start);
        if (end == std::string::npos) {
            break;
        }
        found.push_back(text.substr(start, end - start));
        // The end of one can be the start of the next, as in "a;b;".
        at = text.find(open, end);
    }
    return found;
}

// The items of a desktop entry's list, each ended by a semicolon.
std::vector<std::string> ListItems(const std::string& list)
{
    // The semicolon put in front opens the first item: "a;b;" becomes ";a;b;" and gives a and b.
    // In "a;b" the b is never closed and drops out, so a list must end with its semicolon.
    return Between(";" + list, ";", ";");
}

std::vector<std::string> TableTypes()
{
    std::vector<std::string> types;
    for (const ActivityFormat& format : ActivityFormats()) {
        types.emplace_back(format.mimeType);
    }
    return types;
}

TEST(ActivityFormats, TheDesktopEntryOpensEveryFormat)
{
    const std::string entry = ProjectFile("resources/drovik.desktop");
    // The leading line break ties the key to the start of a line, and the size check refuses a
    // missing or repeated key.
    const std::vector<std::string> lines = Between(entry, "\nMimeType=", "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ListItems(lines.front()), TableTypes());
    const std::vector<std::string> keywords = Between(entry, "\nKeywords=", "\n");
    ASSERT_EQ(keywords.size(), 1u);
    const std::vector<std::string> words = ListItems(keywords.front());
    for (const ActivityFormat& format : ActivityFormats()) {
        EXPECT_NE(std::find(words.begin(), words.end(), format.label), words.end()) << format.label;
    }
}

TEST(ActivityFormats, TheMetainfoProvidesEveryFormat)
{
    const std::string metainfo = ProjectFile("resources/com.halvane.drovik.metainfo.xml");
    EXPECT_EQ(Between(metainfo, "<mediatype>", "</mediatype>"), TableTypes());
    const std::vector<std::string> keywords = Between(metainfo, "<keyword>", "</keyword>");
    for (const ActivityFormat& format : ActivityFormats()) {
        EXPECT_NE(std::find(keywords.begin(), keywords.end(), format.label), keywords.end())
            << format.label;
    }
    EXPECT_NE(metainfo.find("(" + LabelsText(" or ") + ")"), std::string::npos);
}

TEST(ActivityFormats, TheMimeDataDefinesEachTypeTheDesktopLacksByItsExtension)
{
    // Types that every desktop's own database defines with their glob; the
    // program's file must not define them again.
    const std::set<std::string> typesTheDesktopKnows = {"application/gpx+xml"};
    const std::string mime = ProjectFile("resources/drovik-mime.xml");
    std::map<std::string, std::vector<std::string>> globsOfType;
    for (const std::string& block : Between(mime, "<mime-type type=\"", "</mime-type>")) {
        const std::string type = block.substr(0, block.find('"'));
        globsOfType[type] = Between(block, "<glob pattern=\"", "\"");
    }
    ASSERT_FALSE(globsOfType.empty());
    for (const ActivityFormat& format : ActivityFormats()) {
        const std::string type(format.mimeType);
        SCOPED_TRACE(type);
        const auto defined = globsOfType.find(type);
        if (typesTheDesktopKnows.count(type) > 0) {
            EXPECT_EQ(defined, globsOfType.end());
            continue;
        }
        ASSERT_NE(defined, globsOfType.end());
        EXPECT_EQ(defined->second, std::vector<std::string>{"*" + std::string(format.extension)});
        globsOfType.erase(defined);
    }
    // Each format's type was erased above once found, so what is left belongs to no format. The
    // message is evaluated only on failure, so begin() is not read when the map is empty.
    EXPECT_TRUE(globsOfType.empty()) << "a type of no format: " << globsOfType.begin()->first;
}

TEST(ActivityFormats, TheManualPagesAndThePackageNameEveryFormat)
{
    EXPECT_NE(ProjectFile("docs/man/drovik.1").find("\nA " + ExtensionsText(" or ") + " file"),
              std::string::npos);
    // In the page's own markup: .BR .gpx ", " .tcx " and " .fit
    std::string marked = ".BR";
    const auto formats = ActivityFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) {
            // With three formats, i = 1 takes the comma and i = 2, the last, takes " and ". The
            // joiners are quoted because .BR sets its arguments in bold and roman by turns, and
            // blanks outside quotes only separate them.
            marked += i + 1 == formats.size() ? " \" and \"" : " \", \"";
        }
        marked += " " + std::string(formats[i].extension);
    }
    EXPECT_NE(ProjectFile("docs/man/drovik-report.1").find("\n" + marked + "\n"), std::string::npos)
        << marked;
    EXPECT_NE(ProjectFile("cmake/packaging.cmake").find("a " + LabelsText(" or ") + " activity file"),
              std::string::npos);
}

} // namespace
} // namespace drovik
