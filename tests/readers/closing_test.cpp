/*
 * Feeds two malformed XML files to the GPX and TCX readers and checks that neither is still open
 * when the last message arrives. The sink looks through the process's descriptors inside the
 * message callback, while the reader is still running.
 */
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace drovik {
namespace {

// Records, with each message, whether the process still holds the file open.
class OpenFileWatchingSink final : public MessageSink {
public:
    // The file must already exist, since canonical throws otherwise; it resolves symlinks, so the
    // path can equal a descriptor's link target.
    explicit OpenFileWatchingSink(std::filesystem::path file)
        : file_(std::filesystem::canonical(std::move(file)))
    {
    }

    void ShowMessage(const std::string& text) override
    {
        messages.push_back(text);
        // Pushed together with the text, so both vectors share an index.
        openWhenShown.push_back(IsOpen());
    }
    void ShowInformation(const std::string&) override {}

    std::vector<std::string> messages;
    std::vector<bool> openWhenShown;

private:
    bool IsOpen() const
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            // A link that cannot be read gives an empty path, which never equals file_.
            std::error_code ignored;
            if (std::filesystem::read_symlink(entry.path(), ignored) == file_) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path file_;
};

// The end-of-reading messages come after the file is closed, so a file the
// user is told about is not held open behind the message box.
TEST(XmlReaders, CloseTheFileBeforeTheEndOfReadingMessages)
{
    // Without this directory IsOpen would find no entries and return false, and the final check
    // would pass untested.
    if (!std::filesystem::is_directory("/proc/self/fd")) {
        GTEST_SKIP() << "no /proc/self/fd to look at open files";
    }
    struct Case {
        const char* name;
        const char* text;
        bool (*read)(const std::string&, MessageSink&, LoadedFile&);
        const char* lastMessage;
    };
    const Case cases[] = {
        {"no-root.gpx", "<trk>\n</trk>\n", ReadGpxFile, "Line 4: missing <?xml ... >"},
        {"open-root.tcx", "<?xml version=\"1.0\"?>\n<TrainingCenterDatabase xmlns=\"x\">\n",
         ReadTcxFile, "Line 2: missing <TrainingCenterDatabase ... >"},
    };
    test::TemporaryFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write(c.name, c.text);
        OpenFileWatchingSink sink(path);
        LoadedFile file;
        EXPECT_FALSE(c.read(path, sink, file));
        // Stops the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(sink.messages.empty());
        EXPECT_EQ(sink.messages.back(), c.lastMessage);
        // Only the last message is held to this; earlier ones may come while the file is open.
        EXPECT_FALSE(sink.openWhenShown.back());
    }
}

} // namespace
} // namespace drovik
