#include "shell/message_box_sink.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace drovik {

void MessageBoxSink::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Drovik"), QString::fromStdString(text),
                    QMessageBox::Ok, parent_);
    // Messages quote file contents; they are never to be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MessageBoxSink::ShowInformation(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace drovik
