#pragma once

// What the window tests reach inside the window and its dialogs that the
// program itself never asks for: the widgets behind the tabs and menus, and
// the hooks that answer dialogs or hold a load.

#include "shell/help_window.h"
#include "shell/main_window.h"
#include "shell/member_dialog.h"
#include "shell/profile_builder.h"
#include "shell/profile_view.h"
#include "shell/window_extras.h"

#include <QTabWidget>

#include <functional>
#include <utility>

namespace drovik {

class WindowProbe {
public:
    static QTabWidget* Tabs(const MainWindow& window) { return window.tabs_; }
    static void ShowTab(MainWindow& window, MainWindow::TableTab tab)
    {
        window.tabs_->setCurrentIndex(static_cast<int>(tab));
    }
    // The totals or note under the stops or best efforts list.
    static QLabel* ListSummary(const MainWindow& window, ListKind kind)
    {
        return kind == ListKind::Stops ? window.stopsPage_.summary : window.effortsPage_.summary;
    }
    static QMenuBar* MenuBar(const MainWindow& window) { return window.menuBar_; }
    static QMenu* RecentMenu(const MainWindow& window) { return window.recentMenu_; }

    // How long a load runs before it shows a busy cursor and its progress.
    static void SetProgressDelay(MainWindow& window, int milliseconds) { window.progressDelay_ = milliseconds; }
    // What asks which activity file of an archive to open.
    static void SetMemberChooser(MainWindow& window, MemberChooser chooser)
    {
        window.memberChooser_ = std::move(chooser);
    }
    // Told on the loading thread of every step of a load.
    static void SetLoadObserver(MainWindow& window, std::function<void(double)> observer)
    {
        window.loadObserver_ = std::move(observer);
    }
    // The save dialog of the window's extras.
    static void SetSaveChooser(WindowExtras& extras, SaveChooser chooser) { extras.chooser_ = std::move(chooser); }

    // The archive member dialog's filter and list.
    static QLineEdit* Filter(const ArchiveMemberDialog& dialog) { return dialog.filter_; }
    static QTreeWidget* List(const ArchiveMemberDialog& dialog) { return dialog.list_; }
    // Called on the profile's building thread before each build asked for
    // from now on, so that a test can hold one while the window goes on.
    static void SetBuildObserver(ProfileView& profile, std::function<void()> observer)
    {
        profile.builder_->observer_ = std::move(observer);
    }
    // The Help window's page.
    static QTextBrowser* Page(const HelpWindow& help) { return help.page_; }
};

} // namespace drovik
