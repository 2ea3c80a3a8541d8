/*
 * Runs the GPX and TCX readers over sample files and checks what must hold whatever the samples
 * contain. A sample has to load without a message, or fail with messages the readers show and no
 * activities. Two more tests read each sample twice into a parse list, with and without the quick
 * forms, and compare the results. The last test counts heart rate tags in the raw TCX text and
 * holds the loaded points against that count. Without samples a test is skipped, not failed.
 */
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include "support/parse_list_compare.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

namespace drovik {
namespace {

// The text after `prefix`, a run of digits and `separator`, or null when
// `message` does not start that way.
const char* AfterNumbered(const std::string& message, std::string_view prefix,
                          std::string_view separator)
{
    if (!message.starts_with(prefix)) {
        return nullptr;
    }
    std::size_t position = prefix.size();
    const std::size_t digits = position;
    while (position < message.size() && message[position] >= '0' && message[position] <= '9') {
        ++position;
    }
    // At least one digit is required. When the digits run to the end, `position` equals the size,
    // which `compare` still accepts, and the separator does not match.
    if (position == digits || message.compare(position, separator.size(), separator) != 0) {
        return nullptr;
    }
    // Points into `message` itself, so it holds only while the caller's string lives unchanged.
    return message.c_str() + position + separator.size();
}

// Whether a message is one the readers themselves show.
bool IsReaderMessage(const std::string& message)
{
    // After an item number any reason will do, while the names of missing tags below must match in
    // full.
    if (message == "Can't open the file" || message == "Error reading file"
        || message == "Not enough memory to load the file"
        || AfterNumbered(message, "ERROR:- item ", " - ") != nullptr) {
        return true;
    }
    const char* missing = AfterNumbered(message, "Line ", ": missing ");
    return missing != nullptr
           && (std::string_view(missing) == "<?xml ... >" || std::string_view(missing) == "</gpx>"
               || std::string_view(missing) == "<TrainingCenterDatabase ... >");
}

using Reader = bool (*)(const std::string&, MessageSink&, LoadedFile&);

// Has to return void, since GTEST_SKIP and ASSERT_FALSE leave it by a plain return. A sample that
// fails without a message thus ends the loop before the samples after it.
void CheckEverySample(const char* folder, Reader reader)
{
    const std::vector<std::filesystem::path> files = test::SampleFiles(folder);
    if (files.empty()) {
        GTEST_SKIP() << "no sample files in " << folder;
    }
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        RecordingMessageSink sink;
        LoadedFile file;
        if (reader(path.string(), sink, file)) {
            EXPECT_TRUE(sink.messages.empty());
            EXPECT_EQ(file.name, path.filename().string());
        } else {
            ASSERT_FALSE(sink.messages.empty());
            for (const std::string& message : sink.messages) {
                EXPECT_TRUE(IsReaderMessage(message)) << message;
            }
            EXPECT_EQ(file.activityCount(), 0);
        }
    }
}

TEST(SampleFiles, EveryGpxFileLoadsOrFailsWithAReaderMessage)
{
    CheckEverySample("gpx", ReadGpxFile);
}

TEST(SampleFiles, EveryTcxFileLoadsOrFailsWithAReaderMessage)
{
    CheckEverySample("tcx", ReadTcxFile);
}

using ParseListReader = bool (*)(const std::string&, MessageSink&, ParseList&, const ChunkingOptions&);

// The quick forms of the usual reads of a point do just what the rules do
// with them: a whole file read with and without them gives one list and the
// same messages.
void CheckQuickFormsOnEverySample(const char* folder, ParseListReader reader)
{
    const std::vector<std::filesystem::path> files = test::SampleFiles(folder);
    if (files.empty()) {
        GTEST_SKIP() << "no sample files in " << folder;
    }
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        ChunkingOptions options;
        // No sample reaches this limit, so both readings take the file whole and differ in
        // `quickForms` alone.
        options.smallFileBytes = std::numeric_limits<std::uint64_t>::max();
        RecordingMessageSink quickSink;
        ParseList quick;
        const bool quickAccepted = reader(path.string(), quickSink, quick, options);
        options.quickForms = false;
        RecordingMessageSink longSink;
        ParseList longWay;
        EXPECT_EQ(reader(path.string(), longSink, longWay, options), quickAccepted);
        EXPECT_EQ(quickSink.messages, longSink.messages);
        EXPECT_EQ(test::ParseListDifference(quick, longWay), "");
    }
}

TEST(SampleFiles, GpxQuickFormsReadAsTheRules)
{
    CheckQuickFormsOnEverySample("gpx", ReadGpxParseList);
}

TEST(SampleFiles, TcxQuickFormsReadAsTheRules)
{
    CheckQuickFormsOnEverySample("tcx", ReadTcxParseList);
}

// The TCX samples whose trackpoints record a heart rate give it to almost
// every point; those that record none have no column.
TEST(SampleFiles, TcxHeartRatesReachThePoints)
{
    const std::vector<std::filesystem::path> files = test::SampleFiles("tcx");
    if (files.empty()) {
        GTEST_SKIP() << "no sample files in tcx";
    }
    for (const std::filesystem::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream stream(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        std::size_t written = 0;
        // The search text has no closing `>`, so a tag with attributes counts too. Its leading `<`
        // keeps out longer names with the same ending, such as "<AverageHeartRateBpm>".
        for (std::size_t at = text.find("<HeartRateBpm"); at != std::string::npos;
             at = text.find("<HeartRateBpm", at + 1)) {
            ++written;
        }
        RecordingMessageSink sink;
        LoadedFile file;
        if (!ReadTcxFile(path.string(), sink, file)) {
            continue;
        }
        std::size_t points = 0;
        std::size_t withHeartRate = 0;
        for (const Activity& activity : file.activities) {
            points += activity.points.size();
            for (std::size_t i = 0; i < activity.points.size(); ++i) {
                const float value = activity.channels.value(Channel::HeartRate, i);
                EXPECT_TRUE(std::isnan(value) || (value >= 0 && value <= 255));
                withHeartRate += std::isnan(value) ? 0 : 1;
            }
        }
        if (written == 0) {
            EXPECT_EQ(withHeartRate, 0u);
        } else {
            // Devices leave out a value now and then, and points without a
            // position are dropped with theirs.
            EXPECT_GT(withHeartRate, points * 9 / 10);
            // With 1000 points the bound above is 900, so at least 901 need a value. The count of
            // tags is the upper limit because no tag may serve two points.
            EXPECT_LE(withHeartRate, written);
        }
    }
}

} // namespace
} // namespace drovik
