#pragma once

// What a load tells, kept for the box shown when it is over.

#include "shell/main_window.h"

#include <string>
#include <vector>

namespace drovik {

// The messages of one load, kept until the load is over: the load runs on a
// thread of its own, and a fault is shown as one box, whatever number of
// messages the core gives for it.
struct MainWindow::LoadMessages final : MessageSink {
    struct Message {
        std::string text;
        std::string reason;
        bool system = false;
    };

    void ShowMessage(const std::string& text) override { messages.push_back({text, {}, false}); }
    void ShowSystemMessage(const std::string& text, const std::string& reason) override
    {
        messages.push_back({text, reason, true});
    }
    void ShowInformation(const std::string& text) override { information.push_back(text); }

    std::vector<Message> messages;
    std::vector<std::string> information;
};

} // namespace drovik
