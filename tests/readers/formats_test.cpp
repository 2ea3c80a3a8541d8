#include "readers/fit/fit_reader.h"
#include "readers/formats.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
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
    EXPECT_TRUE(in) << "cannot read " << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Matches(const std::string& text, const std::string& pattern)
{
    const std::regex expression(pattern);
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
         it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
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
    const std::vector<std::string> lines = Matches(entry, "\nMimeType=([^\n]*)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Matches(lines.front(), "([^;]+);"), TableTypes());
    const std::vector<std::string> keywords = Matches(entry, "\nKeywords=([^\n]*)");
    ASSERT_EQ(keywords.size(), 1u);
    const std::vector<std::string> words = Matches(keywords.front(), "([^;]+);");
    for (const ActivityFormat& format : ActivityFormats()) {
        EXPECT_NE(std::find(words.begin(), words.end(), format.label), words.end()) << format.label;
    }
}

TEST(ActivityFormats, TheMetainfoProvidesEveryFormat)
{
    const std::string metainfo = ProjectFile("resources/com.halvane.drovik.metainfo.xml");
    EXPECT_EQ(Matches(metainfo, "<mediatype>([^<]*)</mediatype>"), TableTypes());
    const std::vector<std::string> keywords = Matches(metainfo, "<keyword>([^<]*)</keyword>");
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
    const std::vector<std::string> blocks = Matches(mime, "(<mime-type[^]*?</mime-type>)");
    std::map<std::string, std::vector<std::string>> globsOfType;
    for (const std::string& block : blocks) {
        const std::vector<std::string> type = Matches(block, "<mime-type type=\"([^\"]*)\"");
        ASSERT_EQ(type.size(), 1u) << block;
        globsOfType[type.front()] = Matches(block, "<glob pattern=\"([^\"]*)\"");
    }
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
