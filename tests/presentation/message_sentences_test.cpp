// g++ 12 warns of its own std::regex internals as maybe uninitialized when
// built with the sanitizers at -O2, a false alarm in the library's code; the
// pragma stands before the includes so that it covers their instantiations.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "presentation/message_sentences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace drovik {
namespace {

TEST(SentenceOfMessage, SaysEachMessageWithItsNumbersAndNames)
{
    struct Case {
        const char* message;
        const char* sentence;
    };
    const Case cases[] = {
        {"ERROR:- item 200 - Missing activitypoint time",
         "Item 200 is a track point with no time; every track point needs one."},
        {"ERROR:- item 7 - Malformed entry:<trkpt lat=\"x\">",
         "Item 7 cannot be read: a tag or value is not written as it should be."},
        {"Line 12: missing </gpx>", "The file reaches line 12 without </gpx>: it is not a whole document of its kind."},
        {"Activity 2 (Morning (run)) segment 3 has a bad time sequence",
         "Activity 2 (Morning (run)) has a point whose time is earlier than the point before it."},
        {"ride.fit ends early: showing what it holds up to 10:02:03",
         "ride.fit ends early, as a device stopped while writing does: the activity is shown up to where it ends."},
        {"Can't open the file", "The file could not be opened."},
        {"Can't open the file: no such member in the archive", "The archive holds no file of that name."},
        // Not one of the readers' messages: nothing is made up for it.
        {"Can't open the file twice", ""},
        {"ERROR:- item - Missing activitypoint time", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(SentenceOfMessage(c.message), c.sentence);
    }
}

// The texts of the messages written in the readers' and the load's sources:
// item messages (Report) under the item prefix, and every literal shown,
// refused or failed with, "%.*s", "%02d" and such read as "%s" and "%d".
std::set<std::string> MessagesInSources()
{
    const std::filesystem::path root = std::filesystem::path(DROVIK_SOURCE_DIR) / "src";
    const std::regex report(R"(\bReport\((?:PrintC\()?"([^"]*)\")");
    const std::regex shown(
        R"((?:ShowMessage|ShowSystemMessage)\((?:PrintC\()?"([^"]*)\"|(?:refusal|failure|tooFar) = (?:PrintC\()?"([^"]*)\"|(?:Text|Message) = "([^"]*)\")");
    const std::regex width(R"(%[0-9.*]*([ds]))");
    std::set<std::string> messages;
    for (const char* part : {"readers", "analysis", "model", "presentation"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / part)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (std::sregex_iterator m(source.begin(), source.end(), report), end; m != end; ++m) {
                messages.insert("ERROR:- item %d - " + std::regex_replace((*m)[1].str(), width, "%$1"));
            }
            for (std::sregex_iterator m(source.begin(), source.end(), shown), end; m != end; ++m) {
                const std::string found = (*m)[1].matched ? (*m)[1].str() : (*m)[2].matched ? (*m)[2].str() : (*m)[3].str();
                messages.insert(std::regex_replace(found, width, "%$1"));
            }
        }
    }
    // Made by a helper of the zip reader for each of its faults.
    messages.insert("Can't read the zip file: %s");
    // The item message's own frame and the TCX altitude tags, which are
    // texts looked for, not messages.
    messages.erase("ERROR:- item %d - %s");
    messages.erase("</AltitudeMeters>");
    messages.erase("</AltitudeMetres>");
    return messages;
}

TEST(MessageSentences, CoverEveryMessageTheSourcesWrite)
{
    std::size_t count = 0;
    const MessageSentence* rows = MessageSentences(count);
    const std::set<std::string> messages = MessagesInSources();
    ASSERT_GT(messages.size(), 40u) << "the sources were not found under " << DROVIK_SOURCE_DIR;
    for (const std::string& message : messages) {
        bool found = false;
        for (std::size_t i = 0; i < count && !found; ++i) {
            found = message == rows[i].message;
        }
        EXPECT_TRUE(found) << "no sentence for \"" << message << "\"";
    }
    // And no row for a message no source writes any more.
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(messages.count(rows[i].message), 1u) << "no source writes \"" << rows[i].message << "\"";
    }
}

} // namespace
} // namespace drovik
