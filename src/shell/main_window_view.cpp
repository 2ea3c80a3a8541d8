// The view copied into the widgets: texts, choices, rows and what is shown.

#include "shell/main_window.h"

#include "shell/entry_feedback.h"
#include "shell/profile_view.h"
#include "shell/statistics_model.h"
#include "shell/window_template.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace drovik {

void MainWindow::ShowView()
{
    updating_ = true;
    list_->setUpdatesEnabled(false);

    ShowControlTexts();

    static_cast<QCheckBox*>(Control(idMiles))->setChecked(state_.useMiles);
    static_cast<QCheckBox*>(Control(idSpeed))->setChecked(state_.showSpeed);
    static_cast<QComboBox*>(Control(idDecimalPlaces))->setCurrentIndex(state_.decimalPlaces);
    Action(Command::ActivityZone)->setChecked(state_.timeZone.activityZone);
    Action(Command::ComputerZone)->setChecked(!state_.timeZone.activityZone);

    auto* activities = static_cast<QComboBox*>(Control(idActivityList));
    if (shownActivityEntries_ != view_.activityEntries) {
        activities->clear();
        for (const std::string& entry : view_.activityEntries) {
            activities->addItem(FromCore(entry));
        }
        shownActivityEntries_ = view_.activityEntries;
    }
    if (view_.selectedActivityItem >= 0 && view_.selectedActivityItem < activities->count()) {
        activities->setCurrentIndex(view_.selectedActivityItem);
    }

    model_->Refresh();
    FitColumns();
    ShowListPage(stopsPage_, view_.stops);
    ShowListPage(effortsPage_, view_.bestEfforts);
    if (selectedRow_ >= static_cast<int>(view_.rows.size())) {
        selectedRow_ = 0;
    }
    if (!view_.rows.empty()) {
        list_->setCurrentIndex(model_->index(selectedRow_, 0));
    }

    ShowVisibility();
    ShowTitle();
    const std::vector<Activity>& shown = state_.loadedFile.activities;
    const auto selected = static_cast<std::size_t>(std::max(0, state_.selectedActivity));
    indoorNote_->setVisible(Control(idActivityDate)->isVisibleTo(this) && selected < shown.size()
                            && shown[selected].measuredByDevice);

    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
    updating_ = false;
    FollowProfile();

    // Every view shown comes from a rebuild just made: one whose rows did not
    // fit is told once, over the window that shows what did.
    if (view_.rowsOutOfMemory) {
        view_.rowsOutOfMemory = false;
        sink_->ShowMessage(notEnoughMemoryForTableMessage);
    }
}

// Every control's text as the view has it, with its mnemonic.
void MainWindow::ShowControlTexts()
{
    for (const ControlTemplate& t : windowTemplate) {
        QWidget* widget = controls_[t.id];
        QString text = FromCore(view_.control(t.id).text);
        if (const Mnemonic* mnemonic = MnemonicOf(t.id)) {
            text = WithMnemonic(text, mnemonic->letter);
        }
        switch (t.kind) {
        case Kind::Button:
            static_cast<QPushButton*>(widget)->setText(text);
            break;
        case Kind::Label:
        case Kind::RightLabel:
        case Kind::Framed:
            static_cast<QLabel*>(widget)->setText(text);
            break;
        case Kind::CheckBox:
            static_cast<QCheckBox*>(widget)->setText(text);
            break;
        case Kind::Edit:
            if (auto* edit = static_cast<QLineEdit*>(widget); edit->text() != text) {
                // A refusal told of the text replaced: what is shown now was accepted.
                ClearEntryRefused(*edit);
                edit->setText(text);
            }
            writtenEntries_[t.id] = text;
            break;
        case Kind::Group:
            static_cast<QGroupBox*>(widget)->setTitle(text);
            break;
        case Kind::DropList:
        case Kind::DropCombo:
        case Kind::List:
            break;
        }
    }
    // The whole path where the name is cut, or where it is not enough to tell.
    Control(idFileName)->setToolTip(DecodedPath(loadedPath_));
}

// Which controls, tabs and commands are shown and enabled.
void MainWindow::ShowVisibility()
{
    // A file without an activity keeps its name on screen above the notice.
    // The core leaves the name hidden then, so that the report and the
    // exports of such a file stay as they were.
    const bool noticeShown = !view_.notice.empty();
    notice_->setText(FromCore(view_.notice));
    notice_->setVisible(noticeShown);
    for (int id = idFirstTableControl; id <= lastControlId; ++id) {
        if (QWidget* widget = Control(id)) {
            const bool named = noticeShown && (id == idFileNameLabel || id == idFileName);
            widget->setVisible(view_.control(id).shown || named);
            widget->setEnabled(view_.control(id).enabled || named);
        }
    }
    tabs_->setVisible(view_.control(idStatisticsList).shown);
    // A label and its control go together when the options wrap.
    for (int id : {idThreshold, idDecimalPlaces, idSegmentLength, idMinimumStop}) {
        if (QWidget* pair = Control(id)->parentWidget(); pair != Control(idOptionsGroup)) {
            pair->setVisible(!Control(id)->isHidden());
        }
    }
    const bool tableShown = view_.control(idStatisticsList).shown && !view_.rows.empty();
    for (Command command : {Command::SaveTable, Command::CopyTable, Command::Profile}) {
        if (QAction* action = Action(command)) {
            action->setEnabled(tableShown);
        }
    }
}

} // namespace drovik
