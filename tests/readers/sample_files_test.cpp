#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace drovik {
namespace {

// Whether a message is one the readers themselves show.
bool IsReaderMessage(const std::string& message)
{
    static const std::regex known(
        "Can't open the file|Error reading file|Not enough memory to load the file"
        "|ERROR:- item [0-9]+ - .*"
        "|Line [0-9]+: missing (<\\?xml \\.\\.\\. >|</gpx>|<TrainingCenterDatabase \\.\\.\\. >)");
    return std::regex_match(message, known);
}

using Reader = bool (*)(const std::string&, MessageSink&, LoadedFile&);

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

} // namespace
} // namespace drovik
