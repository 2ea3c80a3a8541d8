#pragma once

#include "model/activity.h"
#include "model/message_sink.h"
#include "support/test_support.h"

#include <string>
#include <string_view>
#include <vector>

namespace drovik::test {

// What one read of a file built in a test gave.
struct ReadOutcome {
    bool loaded = false;
    std::vector<std::string> messages;
    LoadedFile file;
};

// Writes `bytes` to a file named `name` and reads it with `reader`.
template <typename Reader>
ReadOutcome ReadText(Reader reader, const std::string& name, std::string_view bytes)
{
    TemporaryFolder folder;
    ReadOutcome outcome;
    RecordingMessageSink sink;
    outcome.loaded = reader(folder.Write(name, bytes), sink, outcome.file);
    outcome.messages = sink.messages;
    return outcome;
}

// The lines joined, each ended by a line break.
inline std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

} // namespace drovik::test
