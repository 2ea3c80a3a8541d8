// Photographs the window's dialogs as a user meets them: the box that
// refuses a file, or the Help window that F1 opens.
// Usage: drovik_dialog_screenshot refusal ACTIVITY_FILE SCREENSHOT.png
//        drovik_dialog_screenshot help SCREENSHOT.png

#include "shell/help_window.h"
#include "shell/main_window.h"
#include "shell/process_locale.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

using namespace drovik;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    KeepCNumbers();
    const QStringList arguments = QApplication::arguments();
    const bool refusal = arguments.size() == 4 && arguments[1] == "refusal";
    const bool help = arguments.size() == 3 && arguments[1] == "help";
    if (!refusal && !help) {
        std::fputs("Usage: drovik_dialog_screenshot refusal ACTIVITY_FILE SCREENSHOT.png\n"
                   "       drovik_dialog_screenshot help SCREENSHOT.png\n",
                   stderr);
        return 2;
    }
    const QString screenshot = arguments.last();
    SavedSettings settings;
    MainWindow window(settings); // the program's own message boxes
    window.resize(1000, 640);
    window.show();
    int status = 1;
    const auto photograph = [&](QWidget* widget) {
        if (widget == nullptr) {
            std::fputs("nothing to photograph\n", stderr);
        } else if (!widget->grab().save(screenshot)) {
            std::fputs("the screenshot could not be written\n", stderr);
        } else {
            status = 0;
        }
    };
    if (refusal) {
        // The box is modal: it is photographed and closed from the event loop it runs.
        QTimer::singleShot(1000, [&] {
            QWidget* box = QApplication::activeModalWidget();
            photograph(box);
            if (box != nullptr) {
                box->close();
            }
            QTimer::singleShot(0, [] { QApplication::quit(); });
        });
        QTimer::singleShot(0, [&] { window.OpenPath(arguments[2]); });
    } else {
        QTimer::singleShot(0, [&] { window.Action(Command::Help)->trigger(); });
        QTimer::singleShot(1000, [&] {
            photograph(window.findChild<HelpWindow*>());
            QApplication::quit();
        });
    }
    QApplication::exec();
    return status;
}
