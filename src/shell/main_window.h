#pragma once

#include "model/message_sink.h"
#include "model/window_state.h"
#include "presentation/list_export.h"
#include "presentation/statistics_table.h"

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QTabWidget;
class QTableView;

namespace drovik {

class ListModel;
class StatisticsModel;
class WindowExtras;

// Asks the user for one existing activity file, starting in `startFolder`;
// an empty text when the user cancels.
using FileChooser = std::function<QString(QWidget* parent, const QString& startFolder)>;

// The file-open dialog of the Open file button.
QString ChooseActivityFile(QWidget* parent, const QString& startFolder);

// The text of the window menu's last item, which opens the About box.
inline constexpr char aboutItemText[] = "&About Drovik...";

// The program's one window. It holds the window state, turns every user
// action into a change of it, lets the core rebuild the TableView and copies
// that into its widgets; it computes nothing itself.
class MainWindow final : public QDialog {
    Q_OBJECT
public:
    // `settings` must outlive the window: it gives the options at the start,
    // receives the folder of every chosen file and the options at close.
    // Without a sink, messages appear in message boxes.
    explicit MainWindow(SavedSettings& settings, MessageSink* sink = nullptr,
                        FileChooser chooser = ChooseActivityFile);
    ~MainWindow() override;

    // The control with this id (1000 to 1020), or null.
    QWidget* Control(int id) const;

    const WindowState& State() const { return state_; }
    const TableView& View() const { return view_; }
    // The full path of the file on screen; empty when there is none.
    const std::string& LoadedPath() const { return loadedPath_; }

    // The tabs of the table area: "Segments" (the statistics list, 1018),
    // "Stops" and "Best efforts".
    enum class TableTab { Segments = 0, Stops = 1, BestEfforts = 2 };
    TableTab ShownTab() const;
    void ShowTab(TableTab tab);
    QTabWidget* Tabs() const { return tabs_; }
    // The list of the stops or best efforts tab, and the text under it.
    QTableView* ListView(ListKind kind) const;
    QLabel* ListSummary(ListKind kind) const;

    // The window menu (right-click on the window's background): the window
    // commands, a separator and the About item last.
    std::unique_ptr<QMenu> CreateWindowMenu();

    // The Open file button: the file dialog, then OpenPath.
    void OnOpenFile();
    // Opens a file as if it had been chosen in the file dialog.
    void OpenPath(const QString& path);

public slots:
    // Esc does nothing: the window closes only through a close request.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A tab beside the segments: its list and the totals or note under it.
    struct ListPage {
        QTableView* view = nullptr;
        ListModel* model = nullptr;
        QLabel* summary = nullptr;
    };

    void BuildControls();
    void OnMilesClicked(bool checked);
    void OnSpeedClicked(bool checked);
    void OnActivitySelected(int index);
    void OnDecimalsSelected(int index);
    void OnOK();
    void OnHelp();
    void CommitEntry(int id);
    void CommitFocusedEntry();
    void PlaceControl(int id);
    void ShowView();
    void FitColumns();
    ListPage AddListPage(const ListTable& list, const char* title);
    void ShowListPage(const ListPage& page, const ListTable& list);

    SavedSettings& settings_;
    std::unique_ptr<MessageSink> ownSink_;
    MessageSink* sink_;
    FileChooser chooser_;

    WindowState state_;
    TableView view_;
    std::string loadedPath_;

    std::map<int, QWidget*> controls_;
    std::map<const QObject*, int> focusIds_;
    std::map<int, QRect> templateGeometry_;
    QSize templateSize_;
    QTableView* list_ = nullptr;
    QLabel* notice_ = nullptr;                // said in the list's place (TableView::notice)
    std::map<int, QString> writtenEntries_;   // the texts last written into the two edits
    StatisticsModel* model_ = nullptr;
    QTabWidget* tabs_ = nullptr; // holds the list and the two lists beside it, at the list's place
    ListPage stopsPage_;
    ListPage effortsPage_;
    WindowExtras* extras_ = nullptr; // the list's menu, dropped files, the profile
    std::vector<std::string> shownActivityEntries_;
    bool updating_ = false; // copying the view into the widgets: focus changes are not the user's
    bool closing_ = false;
};

} // namespace drovik
