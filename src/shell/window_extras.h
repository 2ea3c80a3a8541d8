#pragma once

// The window's menus and actions beyond its controls: the list's menu, saving
// the table, dropped files and the profile of a row.

#include "model/message_sink.h"
#include "model/window_state.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <utility>

class QMenu;
class QTableView;
class QWidget;

namespace drovik {

class MainWindow;
class ProfileView;
class WindowProbe;

// The two forms a table is saved in: the CSV of the texts as shown (what
// `drovik-report --format csv` prints) or the CSV of plain numbers (what
// `drovik-report --format numbers` prints).
enum class SaveForm { AsShown, Numbers };

// Where and in which form to save; an empty path when the user cancelled.
struct SaveChoice {
    SaveChoice(QString chosenPath = QString(), SaveForm chosenForm = SaveForm::AsShown)
        : path(std::move(chosenPath)), form(chosenForm)
    {
    }
    QString path;
    SaveForm form;
};

// Asks where to save the table and in which form, starting from `suggested`
// (a file in the remembered folder).
using SaveChooser = std::function<SaveChoice(QWidget* parent, const QString& suggested)>;

// The save dialog of "Save table as CSV...": one file type per form.
SaveChoice ChooseCsvFile(QWidget* parent, const QString& suggested);

// What the window offers beyond its template: the statistics list's menu
// ("Copy table", also Ctrl+C, "Save table as CSV...", "Show profile" and the
// "Columns" submenu of the figure columns),
// opening a file dropped on the window, and the profile of the row
// double-clicked. It only reads the window's state and opens files and
// profiles through the window, so the window's own rules stay as they are.
class WindowExtras final : public QObject {
    Q_OBJECT
public:
    WindowExtras(MainWindow& window, const SavedSettings& settings, MessageSink& sink, QTableView& list,
                 SaveChooser chooser = ChooseCsvFile);
    ~WindowExtras() override;

    // The table, or the list of the tab on display, as tab-separated text on
    // the clipboard; Save as... below likewise saves the tab on display.
    void CopyTable();
    // The save dialog, then SaveTableTo; nothing when the dialog is cancelled.
    void SaveTable();
    // The table as the report command's CSV, or its numbers, at `path`. A
    // failed write is reported and leaves no file behind.
    bool SaveTableTo(const QString& path, SaveForm form = SaveForm::AsShown);
    // Shows the profile pane with a row of the list; false for the blank row.
    bool OpenProfileOfRow(int row);

    // The menu of the statistics list, its "Show profile" for `row` (the
    // selected row when -1).
    std::unique_ptr<QMenu> CreateTableMenu(int row = -1);
    // The list header's menu: the Columns submenu.
    std::unique_ptr<QMenu> CreateHeaderMenu();
    // Fills `columns` with a check item per figure column (View > Columns
    // fills it as it opens).
    void FillColumnsMenu(QMenu& columns);

    ProfileView& Profile() const;

    // The folder of the last save, as its bytes with a closing '/', where
    // the save dialog starts; empty before the first (the load folder then).
    const QByteArray& SaveFolder() const { return saveFolder_; }
    void SetSaveFolder(const QByteArray& folder) { saveFolder_ = folder; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowProbe; // the window tests answer the save dialog
    // The "Columns" submenu: a check item per figure column.
    void AddColumnsMenu(QMenu& menu);

    MainWindow& window_;
    const SavedSettings& settings_;
    MessageSink& sink_;
    QTableView& list_;
    std::array<QTableView*, 2> otherLists_{}; // the lists of the Stops and Best efforts tabs
    SaveChooser chooser_;
    QByteArray saveFolder_;
};

// Texts of the list's menu and of the profile, for the window and its tests.
inline constexpr char copyTableText[] = "Copy table";
inline constexpr char saveTableText[] = "Save table as CSV...";
// The save dialog's file types, one per form.
inline constexpr char csvAsShownFilter[] = "CSV as shown (*.csv)";
inline constexpr char csvNumbersFilter[] = "CSV numbers (*.csv)";
inline constexpr char showProfileText[] = "Show profile";
inline constexpr char columnsMenuText[] = "Columns";

} // namespace drovik
