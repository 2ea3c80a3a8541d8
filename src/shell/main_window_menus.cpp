// The menu bar, Open Recent and the window menu.

#include "shell/main_window.h"

#include "shell/about_box.h"
#include "shell/help_window.h"
#include "shell/window_extras.h"
#include "shell/window_template.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

namespace drovik {

// Builds the menus and records their commands in actions_, where ShowView and ShowVisibility later
// reach them to check, enable or disable them. The window's layout, list_ and state_ must be set
// up before this runs, since all three are used here.
void MainWindow::BuildMenus()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("menuBar"));
    // The cast is unchecked: the window must have its QVBoxLayout by now. A layout's menu bar sits
    // above its items and outside its margins.
    static_cast<QVBoxLayout*>(layout())->setMenuBar(menuBar_);
    // Makes one item and files it under its command. The slots passed here take no argument, so
    // the checked flag that triggered carries is dropped.
    const auto add = [this](QMenu* menu, Command command, const QString& text, const QKeySequence& keys,
                            auto slot) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        actions_[command] = action;
        return action;
    };

    QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
    add(file, Command::Open, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { OnOpenFile(); });
    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    recentMenu_->setToolTipsVisible(true);
    file->addSeparator();
    // The wording comes from the shared constant; only the mnemonic is added here, so "Save" turns
    // into "&Save" wherever it occurs in the text. Copy below does the same.
    add(file, Command::SaveTable, QString::fromLatin1(saveTableText).replace(QStringLiteral("Save"), QStringLiteral("&Save")),
        QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
            // A shortcut leaves the focus in the edit, so a value typed there but not yet
            // committed would be missing from the saved table.
            CommitFocusedEntry();
            extras_->SaveTable();
        });
    file->addSeparator();
    add(file, Command::Quit, QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    QMenu* edit = menuBar_->addMenu(QStringLiteral("&Edit"));
    add(edit, Command::CopyTable, QString::fromLatin1(copyTableText).replace(QStringLiteral("Copy"), QStringLiteral("&Copy")),
        QKeySequence(Qt::CTRL | Qt::Key_C), [this] { extras_->CopyTable(); });

    QMenu* view = menuBar_->addMenu(QStringLiteral("&View"));
    QAction* profile = add(view, Command::Profile, QStringLiteral("&Profile of the selected row"),
                           QKeySequence(Qt::Key_Enter), [this] { ShowProfileOfRow(); });
    // Enter and Space show the profile only while the list has the keys:
    // everywhere else Enter commits the entry last focused.
    profile->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Space)});
    // A widget shortcut works only while a widget holding the action has the focus, so adding the
    // action to list_ is what brings the keys to life. The menu item alone would only display
    // them.
    profile->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(profile);
    view->addSeparator();
    // Checked: the rows of the file's laps show the channel figures
    // and climbing the device wrote; unchecked, their points'.
    QAction* lapFigures = view->addAction(QString::fromLatin1(lapFiguresItemText));
    lapFigures->setCheckable(true);
    // Set before the connection below, so that the initial state does not run OnLapFiguresToggled,
    // which rebuilds the table and shows the view while the menus are still being built.
    lapFigures->setChecked(state_.lapFigures == LapFigures::Device);
    connect(lapFigures, &QAction::toggled, this, &MainWindow::OnLapFiguresToggled);
    actions_[Command::LapFigures] = lapFigures;
    // The figure columns, as on the list's menus, made afresh as it opens.
    QMenu* columns = view->addMenu(QStringLiteral("&Columns"));
    columns->setObjectName(QStringLiteral("viewColumns"));
    // Emptied at each opening, or the items of the last opening would stay above the new ones.
    connect(columns, &QMenu::aboutToShow, this, [this, columns] {
        columns->clear();
        extras_->FillColumnsMenu(*columns);
    });
    // Where a device recorded its zone, the times it showed; the computer's
    // zone for every file otherwise.
    QMenu* times = view->addMenu(QStringLiteral("&Times of day"));
    // The group is exclusive, so checking one zone unchecks the other. ShowView sets the marks
    // from state_; setChecked does not emit triggered, so OnTimeZoneChosen runs for the user's
    // choice and not for that update.
    auto* zones = new QActionGroup(times);
    for (const bool activityZone : {true, false}) {
        QAction* zone = add(times, activityZone ? Command::ActivityZone : Command::ComputerZone,
                            activityZone ? QStringLiteral("In the &activity's zone")
                                         : QStringLiteral("In the &computer's zone"),
                            QKeySequence(), [this, activityZone] { OnTimeZoneChosen(activityZone); });
        zone->setCheckable(true);
        zones->addAction(zone);
    }

    QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
    add(help, Command::Help, QStringLiteral("Drovik &Help"), QKeySequence(Qt::Key_F1), [this] { OnHelp(); });
    add(help, Command::About, QStringLiteral("&About Drovik"), QKeySequence(), [this] { OnAbout(); });
    BuildRecentMenu();
}

// Rebuilds the submenu from recentFiles_. It has to be called after each change to that list, as
// OpenRecent does when it drops a path and OpenPathBytes after a load.
void MainWindow::BuildRecentMenu()
{
    recentMenu_->clear();
    int number = 0;
    for (const QByteArray& path : recentFiles_) {
        ++number;
        const QString name = DecodedPath(FileNameOf(path));
        // The digit is the mnemonic: "&1 " to "&9 ", then "1&0 " so that 0 picks the tenth. Labels
        // stay distinct for ten paths at most.
        const QString prefix = number < 10 ? QStringLiteral("&%1 ").arg(number) : QStringLiteral("1&0 ");
        // A single & would be taken as a mnemonic, so "R&D.fit" becomes "R&&D.fit" and shows as it
        // is named.
        QAction* action = recentMenu_->addAction(prefix + QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setToolTip(DecodedPath(path));
        action->setData(path);
        // The path is captured by value because the action outlives the loop and the list may
        // change before the click. Its bytes are passed on, not the decoded name shown.
        connect(action, &QAction::triggered, this, [this, path] { OpenRecent(path); });
    }
    recentMenu_->setEnabled(!recentFiles_.isEmpty());
}

// The caller owns the menu. It is made for each call because its first item depends on whether the
// window is maximized at that moment.
std::unique_ptr<QMenu> MainWindow::CreateWindowMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    if (isMaximized()) {
        menu->addAction(QStringLiteral("&Restore"), this, &QWidget::showNormal);
    } else {
        menu->addAction(QStringLiteral("Ma&ximize"), this, &QWidget::showMaximized);
    }
    menu->addAction(QStringLiteral("Mi&nimize"), this, &QWidget::showMinimized);
    menu->addAction(QStringLiteral("&Close"), this, &QWidget::close);
    menu->addSeparator();
    menu->addAction(QString::fromLatin1(aboutItemText), this, &MainWindow::OnAbout);
    return menu;
}

void MainWindow::OnHelp()
{
    CommitFocusedEntry();
    // One Help window, beside this one: F1 again brings it to the front.
    if (help_ == nullptr) {
        help_ = new HelpWindow(this);
    }
    // For a window already open, show changes nothing; raise and activateWindow are what bring it
    // forward and give it the keys.
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void MainWindow::OnAbout()
{
    CommitFocusedEntry();
    ShowAboutBox(this);
}

} // namespace drovik
