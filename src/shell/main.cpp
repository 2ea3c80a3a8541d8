#include "model/window_state.h"
#include "shell/application_icon.h"
#include "shell/main_window.h"
#include "shell/process_locale.h"
#include "shell/settings_store.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <string>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    drovik::KeepCNumbers();
    QApplication::setApplicationName(QStringLiteral("Drovik"));
    QApplication::setDesktopFileName(QStringLiteral("drovik"));
    QApplication::setWindowIcon(drovik::ApplicationIcon());

    // Which store is used is settled once, so a run writes where it read.
    const drovik::SettingsStore store(drovik::KeyStoreAvailable());
    drovik::SavedSettings settings;
    store.LoadSettings(settings, drovik::CurrentFolder());
    drovik::WindowMemory memory;
    store.LoadWindowMemory(memory);
    if (const std::optional<std::string> large = store.TooLargeStore()) {
        QMessageBox::warning(nullptr, QStringLiteral("Drovik"),
                             QStringLiteral("The saved options are not used: %1.")
                                 .arg(QString::fromLocal8Bit(large->c_str())));
    }
    {
        drovik::MainWindow window(settings);
        window.Restore(memory);
        window.show();
        if (argc > 1) {
            // A file given to the program opens as if chosen with Open file:
            // its bytes from argv, which QApplication::arguments() would
            // decode as UTF-8. Qt takes its own options (-geometry ...)
            // out of argv.
            const QByteArray path(argv[1]);
            QTimer::singleShot(0, &window, [&window, path] { window.OpenGivenPath(path); });
        }
        window.exec();
        memory = window.Remembered();
    }
    // Once, after the window is gone. Options that cannot be kept are not
    // lost in silence: the user is told, and why.
    std::string reason;
    if (!store.SaveSettings(settings, &reason)) {
        QMessageBox::warning(nullptr, QStringLiteral("Drovik"),
                             QStringLiteral("The options could not be saved: %1.")
                                 .arg(QString::fromLocal8Bit(reason.c_str())));
    }
    store.SaveWindowMemory(memory);
    return 0;
}
