#pragma once

// What the window remembers between runs, and where it keeps it.

#include "model/window_state.h"
#include "presentation/statistics_table.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QSettings;
class QString;

namespace drovik {

// What holds a folder, as far as remembering it between runs goes: only a
// folder on a local fixed disk is sure to be there again next time.
enum class FolderKind {
    Missing,     // does not exist (or cannot be looked at)
    LocalFixed,  // a local disk
    Network,     // NFS, SMB/CIFS and other network file systems
    OpticalDisc, // ISO 9660, UDF
    Memory,      // tmpfs, ramfs: gone after a restart
    Removable,   // a drive that can be taken away
};

// Tells what holds a folder. The program asks the system; tests answer themselves.
using FolderProbe = std::function<FolderKind(const std::string& folder)>;

// The system's answer for `folder`.
FolderKind ProbeFolder(const std::string& folder);

// True when `folder` may be remembered: a full, printable path of a folder
// that exists on a local fixed disk. Removes one trailing separator from the
// text itself (never the one of a root).
bool IsUsableFolder(std::string& folder, const FolderProbe& probe);

// The one text that carries the settings: "M"/"K", "S"/"P", the decimal digit,
// the threshold with ten decimals padded with blanks to position 20, then the
// folder without its trailing separator.
std::string BuildSettingsValue(const SavedSettings& settings, const std::string& folder);

// Takes from a stored value what it holds; whatever is missing or unreadable
// keeps the value `settings` has. The folder is taken only when usable.
void ParseSettingsValue(std::string_view value, SavedSettings& settings, const FolderProbe& probe);

// The minimum stop time as stored beside the settings value: whole seconds.
// A time outside the range of the entry is stored as the default.
std::string BuildMinimumStopValue(const SavedSettings& settings);

// Takes the minimum stop time from its stored text when it is one the entry
// would accept (seconds or m:ss); otherwise `settings` keeps its own.
void ParseMinimumStopValue(std::string_view stored, SavedSettings& settings);

// The zone of the times of day as stored beside the settings value:
// "activity" or "computer".
std::string BuildTimeZoneValue(const SavedSettings& settings);

// Takes the zone from its stored text when it is one of those two;
// otherwise `settings` keeps its own.
void ParseTimeZoneValue(std::string_view stored, SavedSettings& settings);

enum class StoreMode { Read, Write };

// How many files Open Recent offers.
constexpr int maxRecentFiles = 10;

// The choices of the profile's smoothing, in seconds; 0 is none.
inline constexpr int smoothingChoices[] = {0, 5, 15, 30};
constexpr int defaultSmoothingSeconds = 15;

// The figure columns the list does not show until the user asks for them.
inline constexpr FigureColumn figureColumnsHiddenAtFirst[] = {FigureColumn::Points, FigureColumn::MeasuredBy};

// The short names of figureColumnsHiddenAtFirst.
QStringList HiddenAtFirst();

// The lap figures as stored beside the settings value: "device" or "points".
std::string BuildLapFiguresValue(const SavedSettings& settings);

// Takes the lap figures from their stored text when it is one of the two;
// otherwise `settings` keeps its own.
void ParseLapFiguresValue(std::string_view stored, SavedSettings& settings);

// What the window keeps between runs beside the settings value, in keys of
// their own next to it, so that the value reads as it always has.
struct WindowMemory {
    QByteArray geometry;      // the main window's saveGeometry
    QByteArray panes;         // the table and profile splitter's saveState
    // Full paths as their bytes, which need not be UTF-8 (a Latin-1 name
    // would not survive a QString), the latest first, at most maxRecentFiles.
    QList<QByteArray> recentFiles;
    int smoothingSeconds = defaultSmoothingSeconds; // one of smoothingChoices
    bool profileShown = false;
    // The figure columns the user hid from the list, by their short names
    // (figureColumnNames), each once; at first those the list keeps for
    // whoever asks for them (figureColumnsHiddenAtFirst).
    QStringList hiddenColumns = HiddenAtFirst();
    // The profile's line beside heart rate: its channel's key, "" for none.
    QString profileChannel = QStringLiteral("power");
    // The folder of the last save, as its bytes with a closing '/'; empty
    // when the table was never saved.
    QByteArray saveFolder;
};

// `files` with `path` put first, once, and cut to maxRecentFiles.
QList<QByteArray> WithRecentFile(QList<QByteArray> files, const QByteArray& path);

// The recent files to store at exit: this window's, then those stored
// meanwhile by another window that are not among them, at most
// maxRecentFiles.
QList<QByteArray> MergedRecentFiles(const QList<QByteArray>& mine, const QList<QByteArray>& stored);

// Status of the key store.
enum KeyStoreStatus : int {
    keyStoreDone = 0,         // done (also when a read found nothing usable)
    keyStoreFailed = -1,      // the key could not be opened or created
    keyStoreUnavailable = -2, // this system has no key store: use the profile store
};

// Where the settings value lives between runs. The key store is the usual one;
// the profile store stands in for it where the per-user configuration folder
// cannot be had. Which of the two is used is fixed for the whole run.
class SettingsStore {
public:
    explicit SettingsStore(bool keyStoreAvailable, FolderProbe probe = ProbeFolder);

    // At start, before the window exists: the start-up folder when usable,
    // then whatever the store holds.
    // A store file larger than 1 MB is not read (nor written): the
    // defaults are used.
    void LoadSettings(SavedSettings& settings, const std::string& currentFolder) const;

    // Why the store was not read, for the user, or nothing.
    std::optional<std::string> TooLargeStore() const;

    // At exit, after the window is gone. The options are always saved; a
    // folder that is not usable, or too long to fit, is saved as no folder.
    // False when they could not be saved, with `reason` (when given) saying
    // why, for the user: the settings file is never written through a link
    // of another user nor to anything but a regular file.
    bool SaveSettings(const SavedSettings& settings, std::string* reason = nullptr) const;

    // `reason`, when given, is set when a write fails.
    int KeyStore(StoreMode mode, SavedSettings& settings, std::string* reason = nullptr) const;
    void ProfileStore(StoreMode mode, SavedSettings& settings, std::string* reason = nullptr) const;

    // The window's memory, read at start and written at exit in the store
    // the settings value uses. Whatever is missing or unreadable keeps the
    // value `memory` has. The write follows the rule of SaveSettings, whose
    // message tells the user of a file that cannot be written; false then.
    void LoadWindowMemory(WindowMemory& memory) const;
    bool SaveWindowMemory(const WindowMemory& memory) const;

private:
    std::string ValueToStore(const SavedSettings& settings) const;
    // Writes the settings under `group` ("" or "Pathnames/"), when the file
    // may be written; false with `reason` set otherwise.
    bool WriteValue(QSettings& store, const QString& group, const SavedSettings& settings,
                    std::string* reason) const;

    bool keyStoreAvailable_;
    FolderProbe probe_;
};

// Why the settings file `file`, in the configuration folder `root`, must not
// be written by the user numbered `user`, or nothing when it may be: a
// folder on the way from `root` or the file itself that is a symbolic link
// owned by another user or leading to what another user owns, a folder on
// the way that is not a folder, a file that is not a regular file or cannot
// be written (no write permission at all counts, also for root). What does not exist yet
// is no reason: it will be made.
std::optional<std::string> SettingsFileProblem(const std::string& root, const std::string& file,
                                               unsigned int user);

// Whether the key store can be used on this system: the per-user
// configuration folder exists or can be created.
bool KeyStoreAvailable();

// The process's current folder, or an empty text when it cannot be had.
std::string CurrentFolder();

} // namespace drovik
