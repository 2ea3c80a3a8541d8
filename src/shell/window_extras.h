#pragma once

#include "model/message_sink.h"
#include "model/window_state.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QMenu;
class QTableView;
class QWidget;

namespace drovik {

class MainWindow;
class ProfileView;

// Asks where to save the table, starting from `suggested` (a file in the
// remembered folder); an empty text when the user cancels.
using SaveChooser = std::function<QString(QWidget* parent, const QString& suggested)>;

// The save dialog of "Save table as CSV...".
QString ChooseCsvFile(QWidget* parent, const QString& suggested);

// What the window offers beyond its template: the statistics list's menu
// ("Copy table", also Ctrl+C, and "Save table as CSV..."), opening a file
// dropped on the window, and the profile of the row double-clicked. It only
// reads the window's state and opens files through the window, so the
// window's own rules stay as they are.
class WindowExtras final : public QObject {
    Q_OBJECT
public:
    WindowExtras(MainWindow& window, const SavedSettings& settings, MessageSink& sink, QTableView& list,
                 SaveChooser chooser = ChooseCsvFile);
    ~WindowExtras() override;

    // After every copy of the table into the widgets: the open profile follows.
    void Follow();
    // After a load that replaced the file on screen: the open profile closes.
    void FileReplaced();

    // The table, or the list of the tab on display, as tab-separated text on
    // the clipboard; Save as... below likewise saves the tab on display.
    void CopyTable();
    // The save dialog, then SaveTableTo; nothing when the dialog is cancelled.
    void SaveTable();
    // The table as the report command's CSV at `path`. A failed write is
    // reported and leaves no file behind.
    bool SaveTableTo(const QString& path);
    // Opens the profile of a row of the list; false for the blank row.
    bool OpenProfileOfRow(int row);

    // The menu of the statistics list.
    std::unique_ptr<QMenu> CreateTableMenu();

    ProfileView& Profile() const { return *profile_; }

    // The save dialog to ask; tests answer in its place.
    void SetSaveChooser(SaveChooser chooser) { chooser_ = std::move(chooser); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& window_;
    const SavedSettings& settings_;
    MessageSink& sink_;
    QTableView& list_;
    std::array<QTableView*, 2> otherLists_{}; // the lists of the Stops and Best efforts tabs
    SaveChooser chooser_;
    ProfileView* profile_ = nullptr;
};

// Texts of the list's menu and of the profile, for the window and its tests.
inline constexpr char copyTableText[] = "Copy table";
inline constexpr char saveTableText[] = "Save table as CSV...";

} // namespace drovik
