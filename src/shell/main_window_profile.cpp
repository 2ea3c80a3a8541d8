// The profile pane under the list: shown, hidden and following the row.

#include "shell/main_window.h"

#include "presentation/profile_series.h"
#include "shell/profile_view.h"
#include "shell/statistics_model.h"
#include "shell/window_template.h"

#include <QApplication>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace drovik {

bool MainWindow::ProfileShown() const
{
    return !profile_->isHidden();
}

// A negative row stands for the current one. A row without a stretch returns false before anything
// is changed, so the pane and the selection stay as they were.
bool MainWindow::ShowProfileOfRow(int row)
{
    if (row < 0) {
        row = CurrentRow();
    }
    if (!ProfileStretchOfRow(state_, row)) {
        return false;
    }
    selectedRow_ = row;
    // Marks the change of current row as made by the code, as ShowView does around its own
    // updates.
    updating_ = true;
    list_->setCurrentIndex(model_->index(row, 0));
    updating_ = false;
    // The pane comes first: FollowProfile returns at once while it is hidden.
    ShowPane();
    FollowProfile();
    return true;
}

void MainWindow::ShowPane()
{
    profile_->show();
    FitListsToPane();
    if (panesSized_) {
        return;
    }
    // The first time: two fifths for the list, the rest for the profile,
    // once the window has its size.
    const auto share = [this] {
        // Checked again here, since several deferred calls may be waiting before the first one
        // runs. Without a height, the sizing is left for a later call.
        const int total = panes_->height();
        if (panesSized_ || total <= 0) {
            return;
        }
        // With a height of 500 the list gets 200 and the profile 300; if the list needs at least
        // 240, they get 240 and 260.
        const int table = std::max(total * 2 / 5, panes_->widget(0)->minimumSizeHint().height());
        panes_->setSizes({table, std::max(0, total - table)});
        panesSized_ = true;
    };
    if (isVisible()) {
        share();
    } else {
        QTimer::singleShot(0, this, share);
    }
}

void MainWindow::HideProfile()
{
    // Asked before hiding, because hiding a widget takes the focus away from it.
    const bool hadFocus = profile_->isAncestorOf(QApplication::focusWidget());
    profile_->Cancel();
    profile_->hide();
    FitListsToPane();
    if (hadFocus) {
        list_->setFocus(Qt::OtherFocusReason);
    }
}

int MainWindow::CurrentRow() const
{
    const QModelIndex current = list_->currentIndex();
    return current.isValid() ? current.row() : selectedRow_;
}

void MainWindow::FollowProfile()
{
    if (!ProfileShown()) {
        return;
    }
    const std::optional<int> stretch = ProfileStretchOfRow(state_, selectedRow_);
    // Without a stretch the title comes from row 0, whatever row is selected.
    const std::size_t row = stretch ? static_cast<std::size_t>(selectedRow_) : 0;
    if (row >= view_.rows.size() || state_.loadedFile.activityCount() == 0) {
        profile_->Clear();
        return;
    }
    // The blank row shows the complete activity.
    profile_->Show(state_, stretch.value_or(completeActivityStretch), FromCore(view_.rows[row][0]));
}

} // namespace drovik
