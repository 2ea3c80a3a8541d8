// drovik_window_bench: how long the window takes, after a change of the
// moving threshold, to rebuild its table and repaint, on a real activity
// file cut into equal-distance windows.
// Usage: drovik_window_bench FILE [SEGMENT_KM] [RUNS] [--profile]
// Prints how long the file took to open, the rows, then the median and the
// slowest of the runs, each from the Enter that commits the threshold to the
// end of the painting of what it changed.
// Usage: drovik_window_bench --goals FILE [RUNS]
// The profile pane's goals, each the median of the runs (21 by default): a
// file opened to its table painted with the pane closed and with it open,
// to the profile drawn and painted, a threshold change with the pane open
// to its profile painted, and the longest the event loop was held over all.
#include "model/message_sink.h"
#include "model/window_state.h"
#include "shell/main_window.h"
#include "shell/process_locale.h"
#include "shell/profile_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace drovik;

namespace {

// Types `text` into an edit of the window and presses Enter, as the user does.
void Enter(MainWindow& window, int id, const QString& text)
{
    auto* edit = static_cast<QLineEdit*>(window.Control(id));
    edit->setFocus(Qt::TabFocusReason);
    edit->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
}

// Focus, which Enter's commit follows, reaches only an active window.
void WaitUntilActive(MainWindow& window)
{
    window.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!window.isActiveWindow() && waited.elapsed() < 2000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

double Milliseconds(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Paints what is pending, as the event loop does once a handler returns.
void Paint()
{
    QApplication::processEvents();
}

// Runs the event loop until the profile asked for is drawn, then paints it.
void WaitForProfile(const ProfileView& profile)
{
    while (profile.Building()) {
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    Paint();
}

// The longest gap between two ticks of a timer of 1 ms: how long the event
// loop was held at most.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, Milliseconds(sinceTick_));
            sinceTick_.restart();
        });
    }
    void Start()
    {
        longest_ = 0;
        sinceTick_.start();
        timer_.start();
    }
    double Stop()
    {
        Paint();
        timer_.stop();
        return longest_;
    }

private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    double longest_ = 0;
};

int Goals(const QString& path, int runs)
{
    SavedSettings settings{false, true, 2, 5.0, ""};
    RecordingMessageSink sink;
    MainWindow window(settings, &sink);
    window.resize(1311, 770);
    window.show();
    WaitUntilActive(window);
    ProfileView& profile = window.Profile();
    StallMeter stalls;
    std::vector<double> closedTable;
    std::vector<double> openTable;
    std::vector<double> openProfile;
    std::vector<double> threshold;
    double longestStall = 0;
    double longestClosedStall = 0;
    for (int run = 0; run < runs; ++run) {
        window.HideProfile();
        stalls.Start();
        QElapsedTimer clock;
        clock.start();
        window.OpenPath(path);
        Paint();
        closedTable.push_back(Milliseconds(clock));
        longestClosedStall = std::max(longestClosedStall, stalls.Stop());

        // The pane open, over the file loaded again.
        window.ShowProfileOfRow(0);
        WaitForProfile(profile);
        stalls.Start();
        clock.restart();
        window.OpenPath(path);
        Paint();
        openTable.push_back(Milliseconds(clock));
        WaitForProfile(profile);
        openProfile.push_back(Milliseconds(clock));

        WaitUntilActive(window);
        clock.restart();
        Enter(window, idThreshold, run % 2 == 0 ? QStringLiteral("6") : QStringLiteral("5"));
        Paint();
        WaitForProfile(profile);
        threshold.push_back(Milliseconds(clock));
        longestStall = std::max(longestStall, stalls.Stop());
    }
    for (const std::string& message : sink.messages) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    std::printf("%s: %d points, medians of %d runs\n", qPrintable(path),
                window.State().loadedFile.activityCount() > 0 ? window.State().loadedFile.activities[0].pointCount() : 0,
                runs);
    std::printf("file to table, pane closed:   %.0f ms\n", Median(closedTable));
    std::printf("file to table, pane open:     %.0f ms (%+.0f ms)\n", Median(openTable),
                Median(openTable) - Median(closedTable));
    std::printf("file to profile, pane open:   %.0f ms (%+.0f ms)\n", Median(openProfile),
                Median(openProfile) - Median(closedTable));
    std::printf("threshold change to profile:  %.0f ms\n", Median(threshold));
    std::printf("longest event-loop stall:     %.0f ms (over all runs, pane open; %.0f ms with it closed)\n",
                longestStall, longestClosedStall);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    KeepCNumbers();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 2 && arguments[1] == QLatin1String("--goals")) {
        return Goals(arguments[2], arguments.size() > 3 ? std::max(1, arguments[3].toInt()) : 21);
    }
    if (arguments.size() < 2) {
        std::fputs("usage: drovik_window_bench FILE [SEGMENT_KM] [RUNS] [--profile]\n", stderr);
        return 2;
    }
    const QString segment = arguments.size() > 2 ? arguments[2] : QStringLiteral("0.1");
    const int runs = arguments.size() > 3 ? std::max(1, arguments[3].toInt()) : 11;
    SavedSettings settings{false, true, 2, 5.0, ""};
    RecordingMessageSink sink;
    MainWindow window(settings, &sink);
    window.resize(1311, 770);
    window.show();
    WaitUntilActive(window);
    QElapsedTimer loading;
    loading.start();
    window.OpenPath(arguments[1]);
    const double loadMilliseconds = static_cast<double>(loading.nsecsElapsed()) / 1e6;
    WaitUntilActive(window); // a long load's progress dialog had the keys
    Enter(window, idSegmentLength, segment);
    if (arguments.contains(QStringLiteral("--profile"))) {
        window.ShowProfileOfRow(0);
    }
    QApplication::processEvents();
    for (const std::string& message : sink.messages) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    auto* list = static_cast<QTableView*>(window.Control(idStatisticsList));
    std::printf("loaded in %.0f ms; %d rows, %d points\n", loadMilliseconds, list->model()->rowCount(),
                window.State().loadedFile.activityCount() > 0 ? window.State().loadedFile.activities[0].pointCount() : 0);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        Enter(window, idThreshold, run % 2 == 0 ? QStringLiteral("6") : QStringLiteral("5"));
        // What changed is painted when the window's update request is
        // handled, as the event loop does it after the Enter.
        QApplication::processEvents();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("threshold change to repaint: median %.1f ms, slowest %.1f ms (%d runs)\n",
                times[times.size() / 2], times.back(), runs);
    return 0;
}
