/*
 * Shows messages as modal warning boxes over `parent_`, and writes informational text to stdout
 * instead. The std::string forms are converted from UTF-8 and go through ShowFault, while
 * ShowReport fills a box of its own.
 */
#include "shell/message_box_sink.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace drovik {

void MessageBoxSink::ShowMessage(const std::string& text)
{
    // The empty detail makes ShowFault leave out the informative text.
    ShowFault(QStringLiteral("Drovik"), QString::fromStdString(text), QString());
}

void MessageBoxSink::ShowSystemMessage(const std::string& text, const std::string& reason)
{
    ShowFault(QStringLiteral("Drovik"), QString::fromStdString(text), QString::fromStdString(reason));
}

void MessageBoxSink::ShowFault(const QString& title, const QString& text, const QString& detail)
{
    QMessageBox box(QMessageBox::Warning, title.isEmpty() ? QStringLiteral("Drovik") : title, text,
                    QMessageBox::Ok, parent_);
    // Messages quote file contents; they are never to be read as markup.
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        // Said under the message, where it needs no button to be read.
        box.setInformativeText(detail);
    }
    // Runs a nested event loop until the box is closed, so other events are handled before this
    // returns.
    box.exec();
}

void MessageBoxSink::ShowReport(const QString& title, const QString& text, const QString& why,
                                const QString& details)
{
    QMessageBox box(QMessageBox::Warning, title.isEmpty() ? QStringLiteral("Drovik") : title, text,
                    QMessageBox::Ok, parent_);
    // Qt's default, AutoText, would guess from the text whether it is markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(why);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    box.exec();
}

void MessageBoxSink::ShowInformation(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    // A piped stdout is usually buffered in full; flushing delivers each line at once.
    std::fflush(stdout);
}

} // namespace drovik
