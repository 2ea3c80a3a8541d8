// The options panel: each option the user sets, and the entries committed.

#include "shell/main_window.h"

#include "presentation/entry.h"
#include "shell/entry_feedback.h"
#include "shell/profile_view.h"
#include "shell/window_template.h"

#include <QApplication>
#include <QLineEdit>

namespace drovik {

void MainWindow::CommitFocusedEntry()
{
    // The dialog about to open takes the focus; whether the platform tells the
    // edit so before the dialog shows differs, so the entry is committed here.
    const auto found = focusIds_.find(QApplication::focusWidget());
    if (found != focusIds_.end() && (found->second == idThreshold || found->second == idSegmentLength ||
                                     found->second == idMinimumStop)) {
        CommitEntry(found->second);
    }
}

void MainWindow::OnMilesClicked(bool checked)
{
    state_.useMiles = checked;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnSpeedClicked(bool checked)
{
    state_.showSpeed = checked;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnLapFiguresToggled(bool fromDevice)
{
    state_.lapFigures = fromDevice ? LapFigures::Device : LapFigures::Points;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnActivitySelected(int index)
{
    if (index < 0 || index >= state_.loadedFile.activityCount()) {
        return;
    }
    state_.selectedActivity = index;
    selectedRow_ = 0;
    profile_->ForgetTrack();
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnDecimalsSelected(int index)
{
    if (index < 0 || index >= decimalChoices) {
        return;
    }
    state_.decimalPlaces = index;
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnTimeZoneChosen(bool activityZone)
{
    TimeZoneChoice choice;
    choice.activityZone = activityZone;
    ChooseTimeZone(state_, choice);
    RebuildStatisticsTable(state_, view_);
    ShowView();
}

void MainWindow::OnOK()
{
    CommitEntry(state_.focusedControl);
}

void MainWindow::CommitEntry(int id)
{
    auto* edit = qobject_cast<QLineEdit*>(Control(id));
    if (edit == nullptr) {
        return; // only the edits take entries
    }
    // Only a text the user changed is committed: with 0 decimals a threshold
    // of 7.5 km/h shows as "8", and passing through the edit must leave it 7.5.
    const QString text = edit->text();
    if (text == writtenEntries_[id]) {
        return;
    }
    const EntryResult result = ApplyEntry(state_, view_, id, text.toStdString());
    ShowView();
    if (result == EntryResult::Rejected) {
        MarkEntryRefused(*edit, text, FromCore(AcceptedEntryForms(state_, id)));
    } else {
        ClearEntryRefused(*edit);
    }
}

} // namespace drovik
