#pragma once

#include "model/message_sink.h"

class QWidget;

namespace drovik {

// The window's way of showing the core's messages: a modal message box with
// the exact text and an OK button; informational lines go to stdout.
class MessageBoxSink final : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent) : parent_(parent) {}

    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text) override;

private:
    QWidget* parent_;
};

} // namespace drovik
