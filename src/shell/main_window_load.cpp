// The background load, with its busy cursor and a progress dialog that cancels.

#include "shell/main_window.h"

#include "model/text.h"
#include "model/thread_start.h"
#include "shell/load_messages.h"
#include "shell/window_template.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <new>
#include <thread>

namespace drovik {

LoadOutcome MainWindow::LoadInBackground(const std::string& path, LoadMessages& messages)
{
    // The load reads into a state of its own, so that the window goes on
    // showing (and repainting) the file it has, and keeps it when the load
    // is refused or cancelled.
    // Every option travels through the settings the window would save, so
    // that the new file's table is made with all of them.
    WindowState next;
    SavedSettings options;
    ReturnOptions(state_, options);
    TakeOptions(next, options);
    next.focusedControl = state_.focusedControl;
    next.selectedActivity = state_.selectedActivity;
    // Everything of the view but its rows, which the load makes anew: they
    // step aside for the copy, not to be copied in their thousands.
    std::vector<TableRow> rows = std::move(view_.rows);
    std::vector<FigureRow> figureRows = std::move(view_.figureRows);
    TableView nextView = view_;
    view_.rows = std::move(rows);
    view_.figureRows = std::move(figureRows);

    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::atomic<int> permille{0};
    const std::function<void(double)> observer = loadObserver_;
    const LoadProgress progress = [&](double part) {
        permille.store(static_cast<int>(part * 1000));
        if (observer) {
            observer(part);
        }
        return !cancelled.load();
    };
    LoadOutcome outcome = LoadOutcome::ReaderFailed;
    loading_ = true;
    const auto load = [&] {
        try {
            outcome = LoadActivityFile(next, nextView, path, messages, progress);
        } catch (const std::bad_alloc&) {
            messages.ShowMessage("Not enough memory to load the file");
            outcome = LoadOutcome::ReaderFailed;
        }
        done.store(true);
    };
    // Without a thread of its own the load runs here, and the window waits
    // for it without repainting, as it would for a load too short to show.
    std::thread worker;
    if (!StartThread(worker, load)) {
        load();
    }

    // Until the delay has passed the window only repaints: a click or a key
    // waits for the load. After it, a busy cursor and a progress dialog that
    // can cancel, modal to the window, so the window still takes no input.
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QPointer<QProgressDialog> dialog;
    QTimer poll;
    poll.setInterval(15);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load() || (dialog.isNull() && clock.elapsed() >= progressDelay_)) {
            loop.quit();
        }
        if (!dialog.isNull()) {
            dialog->setValue(permille.load());
        }
    });
    poll.start();
    if (!done.load() && progressDelay_ > 0) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!done.load()) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        dialog = new QProgressDialog(QStringLiteral("Reading %1...").arg(DecodedPath(path).section(QLatin1Char('/'), -1)),
                                     QStringLiteral("Cancel"), 0, 1000, this);
        dialog->setObjectName(QStringLiteral("loadProgress"));
        dialog->setWindowTitle(QStringLiteral("Drovik"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAutoClose(false);
        dialog->setAutoReset(false);
        dialog->setMinimumDuration(0);
        dialog->setValue(permille.load());
        connect(dialog.data(), &QProgressDialog::canceled, &loop, [&] { cancelled.store(true); });
        dialog->show();
        while (!done.load()) {
            loop.exec();
        }
        // The keys go back to the window, where they were before the dialog
        // took them, unless the user has gone to another program meanwhile.
        const bool dialogActive = QApplication::activeWindow() == dialog.data();
        delete dialog.data();
        if (dialogActive) {
            activateWindow();
        }
        QApplication::restoreOverrideCursor();
    }
    poll.stop();
    if (worker.joinable()) {
        worker.join();
    }
    loading_ = false;

    // A route or a list of waypoints reads without fault but holds nothing
    // the window shows: it is refused like any file it cannot show, so that
    // the file, selection and options on screen stay.
    if (outcome == LoadOutcome::Loaded && next.loadedFile.activityCount() == 0) {
        messages.ShowMessage(CutText(path.substr(path.rfind('/') + 1)) +
                             " holds no activity with timed track points: it may be a route or a list of waypoints.");
        outcome = LoadOutcome::ReaderFailed;
    }
    if (outcome == LoadOutcome::Loaded || outcome == LoadOutcome::TimeSequenceFailed) {
        FreeLoadedFile(state_.loadedFile);
        state_.loadedFile = std::move(next.loadedFile);
        state_.selectedActivity = next.selectedActivity;
        view_ = std::move(nextView);
    } else {
        FreeLoadedFile(next.loadedFile);
    }
    return outcome;
}

} // namespace drovik
