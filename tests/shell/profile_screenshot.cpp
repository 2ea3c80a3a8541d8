// Opens a real activity in the window, opens the profile pane of one row of
// its list, puts the mouse over the middle of the profile and photographs
// the pane with its crosshair and readout.
// Usage: drovik_profile_screenshot ACTIVITY_FILE SCREENSHOT.png [ROW] [--km] [--speed]

#include "model/message_sink.h"
#include "model/window_state.h"
#include "shell/main_window.h"
#include "shell/process_locale.h"
#include "shell/profile_view.h"
#include "shell/window_extras.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QTimer>

#include <cstdio>

using namespace drovik;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    KeepCNumbers();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("Usage: drovik_profile_screenshot ACTIVITY_FILE SCREENSHOT.png [ROW] [--km] [--speed]\n", stderr);
        return 2;
    }
    SavedSettings settings;
    RecordingMessageSink sink;
    MainWindow window(settings, &sink);
    window.resize(1311, 770);
    window.show();
    window.OpenPath(arguments[1]);
    if (arguments.contains("--km")) {
        static_cast<QCheckBox*>(window.Control(idMiles))->click();
    }
    if (arguments.contains("--speed")) {
        static_cast<QCheckBox*>(window.Control(idSpeed))->click();
    }
    for (const std::string& message : sink.messages) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    auto* extras = window.findChild<WindowExtras*>();
    const int row = arguments.size() > 3 && !arguments[3].startsWith("--") ? arguments[3].toInt() : 0;
    if (!sink.messages.empty() || extras == nullptr || !extras->OpenProfileOfRow(row)) {
        std::fputs("no profile to photograph\n", stderr);
        return 1;
    }
    int status = 0;
    QTimer::singleShot(1000, [&] {
        // The mouse at three fifths of the profile, halfway up.
        auto* chart = qobject_cast<QAbstractScrollArea*>(extras->Profile().Chart());
        QWidget* surface = chart != nullptr ? chart->viewport() : extras->Profile().Chart();
        const QPointF at(surface->width() * 0.6, surface->height() * 0.45);
        QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(surface, &move);
    });
    QTimer::singleShot(1500, [&] {
        if (!extras->Profile().grab().save(arguments[2])) {
            std::fputs("the screenshot could not be written\n", stderr);
            status = 1;
        }
        QApplication::quit();
    });
    QApplication::exec();
    return status;
}
