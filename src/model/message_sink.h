#pragma once

// The one way the core speaks to the user: each program brings its own sink.

#include <string>
#include <vector>

namespace drovik {

// Where the core's messages go. The caller provides one: the window shows
// each message in a modal message box with an OK button, the report command
// prints them on stderr, tests record them. Every message is reported once,
// where its fault is found, with its exact text.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    // A message the user has to acknowledge (a message box in the window).
    virtual void ShowMessage(const std::string& text) = 0;

    // A message whose fault the operating system reported, with the system's
    // reason for it ("No such file or directory"). A sink with no place for
    // the reason shows the message alone, exactly as ShowMessage does.
    virtual void ShowSystemMessage(const std::string& text, const std::string& reason)
    {
        static_cast<void>(reason);
        ShowMessage(text);
    }

    // An informational line that needs no acknowledgement (the FIT reader's
    // line about each activity message); the window writes it to stdout.
    virtual void ShowInformation(const std::string& text) = 0;
};

// A sink that keeps everything it is given, in order.
class RecordingMessageSink final : public MessageSink {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowSystemMessage(const std::string& text, const std::string& reason) override
    {
        messages.push_back(text);
        reasons.push_back(reason);
    }
    void ShowInformation(const std::string& text) override { information.push_back(text); }

    std::vector<std::string> messages;
    std::vector<std::string> reasons; // of the system messages only, in order
    std::vector<std::string> information;
};

} // namespace drovik
