#pragma once

// The window's message sink: the core's messages as message boxes.

#include "model/message_sink.h"

#include <QString>

class QWidget;

namespace drovik {

// The window's way of showing the core's messages: a modal message box with
// the exact text and an OK button; informational lines go to stdout.
class MessageBoxSink final : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent) : parent_(parent) {}

    void ShowMessage(const std::string& text) override;
    void ShowSystemMessage(const std::string& text, const std::string& reason) override;
    void ShowInformation(const std::string& text) override;

    // One box for one fault: titled `title` (the file's name), saying
    // `text`, with the system's reason as its detail when there is one.
    void ShowFault(const QString& title, const QString& text, const QString& detail);

    // One box for a file's messages, as a person reads them: `text` says
    // what happened, `why` in words, and `details` (behind the box's
    // Show Details button) the messages as written and the system's reasons,
    // so that nothing is lost for a bug report.
    void ShowReport(const QString& title, const QString& text, const QString& why, const QString& details);

private:
    QWidget* parent_;
};

} // namespace drovik
