#pragma once

// The program's window: the file, the statistics list and the profile, the
// options, and the menus.

#include "shell/member_dialog.h"
#include "model/message_sink.h"
#include "model/window_state.h"
#include "presentation/list_export.h"
#include "presentation/load_pipeline.h"
#include "presentation/statistics_table.h"
#include "shell/settings_store.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QTableView;

namespace drovik {

class ListModel;
class MessageBoxSink;
class HelpWindow;
class ProfileView;
class StatisticsModel;
class WindowExtras;
class WindowProbe;

// Asks the user for one existing activity file, starting in `startFolder`;
// an empty text when the user cancels.
using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;

// The file-open dialog of the Open file button.
QString ChooseActivityFile(QWidget* parent, const QString& startFolder);

// The text of the window menu's last item, which opens the About box.
inline constexpr char aboutItemText[] = "&About Drovik...";
// The View menu's check item that chooses LapFigures::Device (checked) or Points.
inline constexpr char lapFiguresItemText[] = "&Lap figures from the device";

// The commands of the menu bar.
enum class Command { Open, SaveTable, Quit, CopyTable, Profile, LapFigures, Help, About, ActivityZone, ComputerZone };

// The program's one window. It holds the window state, turns every user
// action into a change of it, lets the core rebuild the TableView and copies
// that into its widgets; it computes nothing itself. The controls sit in
// layouts: the file's group on top, the statistics list with the profile
// pane below it in the middle, taking what room there is, the options under
// them, wrapping onto a second row where the window is narrow.
class MainWindow final : public QDialog {
    Q_OBJECT
public:
    // `settings` must outlive the window: it gives the options at the start,
    // receives the folder of every chosen file and the options at close.
    // Without a sink, messages appear in message boxes.
    explicit MainWindow(SavedSettings& settings, MessageSink* sink = nullptr,
                        FileChooser chooser = ChooseActivityFile);
    ~MainWindow() override;

    // The control with this ControlId, or null.
    QWidget* Control(int id) const;

    const WindowState& State() const { return state_; }
    const TableView& View() const { return view_; }
    // The full path of the file on screen; empty when there is none.
    const std::string& LoadedPath() const { return loadedPath_; }

    // The tabs of the table area: "Segments" (the statistics list, 1018),
    // "Stops" and "Best efforts".
    enum class TableTab { Segments = 0, Stops = 1, BestEfforts = 2 };
    TableTab ShownTab() const;
    // The list of the stops or best efforts tab.
    QTableView* ListView(ListKind kind) const;

    // What the window remembers between runs. Restore before the window is
    // shown: its size and place (one that fits the screen when none is
    // remembered), the recent files, the profile pane and its smoothing.
    void Restore(const WindowMemory& memory);
    // What to remember, as things are now.
    WindowMemory Remembered() const;

    // Whether a figure column is kept out of the list (and its copies and
    // CSV) even when the activity has its figure; remembered between runs.
    bool FigureColumnHidden(FigureColumn column) const;
    void SetFigureColumnHidden(FigureColumn column, bool hidden);

    // The window menu (right-click on the window's background): the window
    // commands, a separator and the About item last.
    std::unique_ptr<QMenu> CreateWindowMenu();
    QAction* Action(Command command) const;

    // The Open file button and File > Open...: the file dialog, then OpenPath.
    void OnOpenFile();
    // Opens a file as if it had been chosen in the file dialog.
    void OpenPath(const QString& path);
    // The same for a path as its bytes, which need not be UTF-8: a name in
    // Latin-1 cannot make the round trip through a QString.
    void OpenPathBytes(const QByteArray& path);
    // A file named on the command line, as its bytes: one not named .gpx,
    // .tcx or .fit is refused with a message instead of being processed as
    // the dialog's would.
    void OpenGivenPath(const QByteArray& path);
    // An entry of Open Recent; a file no longer there is said so and taken off.
    void OpenRecent(const QByteArray& path);

    // The profile pane, shown below the list while the user wants it.
    ProfileView& Profile() const { return *profile_; }
    bool ProfileShown() const;
    // Shows the pane with the profile of a row of the list (the selected
    // row when -1); false for the blank row.
    bool ShowProfileOfRow(int row = -1);
    void HideProfile();

public slots:
    // Esc does nothing: the window closes only through a close request.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowProbe; // the window tests' way in
    struct LoadMessages;

    // A tab beside the segments: its list and the totals or note under it.
    struct ListPage {
        QTableView* view = nullptr;
        ListModel* model = nullptr;
        QLabel* summary = nullptr;
    };

    void BuildControls();
    void LayOutFileGroup();
    void BuildPanes();
    void LayOutWindow();
    void SetKeyOrder();
    // The title: the file's whole name, cut in its middle only where the
    // window is too narrow to show it.
    void ShowTitle();
    void BuildMenus();
    void BuildRecentMenu();
    void OnMilesClicked(bool checked);
    void OnSpeedClicked(bool checked);
    void OnLapFiguresToggled(bool fromDevice);
    void OnActivitySelected(int index);
    void OnDecimalsSelected(int index);
    // View > Times of day: the activity's zone, or the computer's for all.
    void OnTimeZoneChosen(bool activityZone);
    void OnOK();
    // F1: the Help window, the manual page; Help > About: the About box.
    void OnHelp();
    void OnAbout();
    void CommitEntry(int id);
    void CommitFocusedEntry();
    LoadOutcome LoadInBackground(const std::string& path, LoadMessages& messages);
    // The member of the archive at `archive` to open: its only activity file,
    // or the one the user picks; nothing, with the reason shown, when it
    // holds none or cannot be read, or when the user cancels.
    std::optional<std::string> ChooseMember(const QString& shown, const std::string& archive);
    // `refused`: the load showed nothing of the file.
    void ShowLoadMessages(const QString& path, const LoadMessages& messages, bool refused);
    void ShowFault(const QString& path, const QString& text);
    void ShowView();
    void ShowControlTexts();
    void ShowVisibility();
    void FitColumns();
    ListPage AddListPage(const ListTable& list, const char* title);
    void ShowListPage(const ListPage& page, const ListTable& list);
    void FollowProfile();
    void ShowPane();
    // The lists' smallest heights, for the pane open or closed.
    void FitListsToPane();
    int CurrentRow() const;

    SavedSettings& settings_;
    std::unique_ptr<MessageBoxSink> ownSink_;
    MessageSink* sink_;
    FileChooser chooser_;
    MemberChooser memberChooser_ = ChooseArchiveMember;

    WindowState state_;
    TableView view_;
    std::string loadedPath_;
    QList<QByteArray> recentFiles_;

    std::map<int, QWidget*> controls_;
    std::map<const QObject*, int> focusIds_;
    std::map<Command, QAction*> actions_;
    QMenuBar* menuBar_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QSplitter* panes_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* notice_ = nullptr;                // said in the list's place (TableView::notice)
    QLabel* indoorNote_ = nullptr;            // on the activity's line for one measured by the device
    std::map<int, QString> writtenEntries_;   // the texts last written into the edits
    StatisticsModel* model_ = nullptr;
    QTabWidget* tabs_ = nullptr; // the list and the two lists beside it, at the list's place
    ListPage stopsPage_;
    ListPage effortsPage_;
    ProfileView* profile_ = nullptr;
    WindowExtras* extras_ = nullptr; // the list's menu, copying, saving and dropped files
    HelpWindow* help_ = nullptr;     // made when first asked for
    std::vector<std::string> shownActivityEntries_;
    int selectedRow_ = 0;            // the row of the list the profile follows
    bool panesSized_ = false;        // the list and the profile have their shares
    int progressDelay_ = 300;        // milliseconds before a load shows its progress
    std::function<void(double)> loadObserver_;
    bool loading_ = false;
    bool updating_ = false; // copying the view into the widgets: focus changes are not the user's
    bool closing_ = false;
};

} // namespace drovik
