#include "shell/settings_store.h"

#include "model/text.h"
#include "presentation/activity_lists.h"
#include "presentation/profile_series.h"
#include "presentation/statistics_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace drovik {

namespace {

// The folder starts here in the settings value; what comes before is the
// options. Anything longer than 255 - 20 characters cannot follow them.
constexpr std::size_t folderPosition = 20;
constexpr std::size_t longestStoredFolder = maxTextLength - folderPosition;
constexpr std::size_t thresholdPosition = 3;
// Sixteen characters hold five digits, the point and ten decimals, as in 12345.0123456789. A
// longer number loses its last decimals when it is read back.
constexpr std::size_t thresholdWidth = 16; // positions 3 to 18
// The shortest text before the padding is 15 characters, as in "MP20.5000000000", so at least five
// spaces are needed to reach the folder's position. With 24 the text is always long enough for
// resize to cut it; extending it would put null characters before the folder.
constexpr int optionPadding = 24;

constexpr char valueName[] = "LoadPath";
// The minimum stop time came after the fixed layout of the settings value
// was settled: it is a value of its own beside it, whole seconds, so that a
// value stored by an earlier version still reads as it did.
constexpr char minimumStopName[] = "MinimumStop";
// The same for where the figures of lap rows come from.
constexpr char lapFiguresName[] = "LapFigures";
constexpr char lapFiguresDevice[] = "device";
constexpr char lapFiguresPoints[] = "points";
// The zone of the times of day, likewise: "activity" or "computer".
constexpr char timeZoneName[] = "TimeZone";
constexpr char profileSection[] = "Pathnames";
constexpr char keyOrganisation[] = "Halvane";
constexpr char profileOrganisation[] = "Software/Halvane/Drovik";
constexpr char applicationName[] = "Drovik";
// The window's own keys, beside the settings value (in a section of their
// own in the profile store).
constexpr char windowSection[] = "Window";
constexpr char geometryName[] = "WindowGeometry";
constexpr char panesName[] = "Panes";
// The recent files as text, as versions before the paths' bytes kept them;
// read when the list of bytes is missing.
constexpr char recentName[] = "RecentFiles";
// The recent files' bytes, each in base64, since the store keeps text.
constexpr char recentPathsName[] = "RecentPaths";
constexpr char smoothingName[] = "ProfileSmoothing";
constexpr char profileShownName[] = "ProfileShown";
constexpr char hiddenColumnsName[] = "HiddenColumns";
// The figure columns the window offered when it stored the hidden ones: a
// column added since then takes the choice it has at first, rather than be
// taken for one the user chose to show. A store without the key was written
// when the six channel figures were all the columns there were.
constexpr char knownColumnsName[] = "KnownColumns";
constexpr std::size_t columnsKnownWithoutList = 6;
constexpr char profileChannelName[] = "ProfileChannel";
// The folder of the last save, its bytes in base64 as the recent paths.
constexpr char saveFolderName[] = "SaveFolder";

void ReadMemory(const QSettings& store, WindowMemory& memory)
{
    if (const QVariant geometry = store.value(geometryName); geometry.isValid()) {
        memory.geometry = geometry.toByteArray();
    }
    if (const QVariant panes = store.value(panesName); panes.isValid()) {
        memory.panes = panes.toByteArray();
    }
    const QVariant paths = store.value(recentPathsName);
    const QVariant recent = store.value(recentName);
    if (paths.isValid() || recent.isValid()) {
        QList<QByteArray> stored;
        if (paths.isValid()) {
            for (const QString& text : paths.toStringList()) {
                const QByteArray::FromBase64Result path =
                    QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (path) {
                    stored.append(*path);
                }
            }
        } else {
            for (const QString& file : recent.toStringList()) {
                stored.append(QFile::encodeName(file));
            }
        }
        memory.recentFiles = MergedRecentFiles(stored, {});
    }
    if (const QVariant smoothing = store.value(smoothingName); smoothing.isValid()) {
        bool number = false;
        const int seconds = smoothing.toInt(&number);
        if (number && std::find(std::begin(smoothingChoices), std::end(smoothingChoices), seconds) !=
                          std::end(smoothingChoices)) {
            memory.smoothingSeconds = seconds;
        }
    }
    if (const QVariant shown = store.value(profileShownName); shown.isValid()) {
        memory.profileShown = shown.toBool();
    }
    const QVariant hidden = store.value(hiddenColumnsName);
    const QVariant listed = store.value(knownColumnsName);
    // An empty list may read back as no value; beside the known columns it
    // is a choice to hide none.
    if (hidden.isValid() || listed.isValid()) {
        // Only names of columns, each once: whatever else is there is passed over.
        QStringList names;
        for (const QString& name : hidden.toStringList()) {
            const bool known = std::any_of(figureColumnNames.begin(), figureColumnNames.end(),
                                           [&](const char* column) { return name == QLatin1String(column); });
            if (known && !names.contains(name)) {
                names.append(name);
            }
        }
        QStringList known = listed.toStringList();
        if (!listed.isValid()) {
            for (std::size_t c = 0; c < columnsKnownWithoutList; ++c) {
                known.append(QLatin1String(figureColumnNames[c]));
            }
        }
        for (const QString& name : HiddenAtFirst()) {
            if (!known.contains(name) && !names.contains(name)) {
                names.append(name);
            }
        }
        memory.hiddenColumns = names;
    }
    if (const QVariant channel = store.value(profileChannelName); channel.isValid()) {
        const QString name = channel.toString();
        if (ProfileExtraOfKey(name.toStdString()) != ProfileExtra::None || name.isEmpty()) {
            memory.profileChannel = name;
        }
    }
    if (const QVariant folder = store.value(saveFolderName); folder.isValid()) {
        const QByteArray::FromBase64Result bytes =
            QByteArray::fromBase64Encoding(folder.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Only a full path of a folder: whatever else is there is passed over.
        if (bytes && (*bytes).startsWith('/') && (*bytes).endsWith('/')) {
            memory.saveFolder = *bytes;
        }
    }
}

void WriteMemory(QSettings& store, const WindowMemory& memory)
{
    store.setValue(geometryName, memory.geometry);
    store.setValue(panesName, memory.panes);
    QStringList paths;
    for (const QByteArray& path : memory.recentFiles) {
        paths.append(QString::fromLatin1(path.toBase64()));
    }
    store.setValue(recentPathsName, paths);
    store.setValue(smoothingName, memory.smoothingSeconds);
    store.setValue(profileShownName, memory.profileShown);
    store.setValue(hiddenColumnsName, memory.hiddenColumns);
    QStringList known;
    for (const char* name : figureColumnNames) {
        known.append(QLatin1String(name));
    }
    store.setValue(knownColumnsName, known);
    store.setValue(profileChannelName, memory.profileChannel);
    if (!memory.saveFolder.isEmpty()) {
        store.setValue(saveFolderName, QString::fromLatin1(memory.saveFolder.toBase64()));
    }
}

// A settings file is a few kilobytes: one larger than this is not read, as
// the store would hold all of it, many times over, in memory.
constexpr std::int64_t largestStoreBytes = 1024 * 1024; // 1 MB

// The file the store of the kind keeps its keys in, as QSettings names it
// for the user scope, without making the QSettings, which reads it whole.
QString StoreFile(bool keyStore)
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return keyStore ? root + QStringLiteral("/%1/%2.conf").arg(QLatin1String(keyOrganisation), QLatin1String(applicationName))
                    : root + QStringLiteral("/%1/%2.ini").arg(QLatin1String(profileOrganisation), QLatin1String(applicationName));
}

// Why the store's file is not to be read, or nothing.
std::optional<std::string> OversizedStore(bool keyStore)
{
    const QFileInfo info(StoreFile(keyStore));
    if (info.exists() && info.size() > largestStoreBytes) {
        return QFile::encodeName(info.filePath()).toStdString() + " is larger than 1 MB and is not read";
    }
    return std::nullopt;
}

// The user whose links the settings file may be written through.
unsigned int RunningUser()
{
    return ::geteuid();
}

// Accepts the ASCII characters from space to tilde, but no space in first place. Bytes of UTF-8
// letters beyond ASCII lie above 126, so a folder such as /home/é (bytes 195 and 169) is refused.
bool IsPrintable(unsigned char c, bool first)
{
    return c >= (first ? 33 : 32) && c <= 126;
}

bool HasPrintableCharacters(const std::string& folder)
{
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (!IsPrintable(static_cast<unsigned char>(folder[i]), i == 0)) {
            return false;
        }
    }
    return true;
}

// The file-system numbers that statfs reports.
constexpr long nfsMagic = 0x6969;
constexpr long smbMagic = 0x517B;
constexpr long cifsMagic = 0xFF534D42;
constexpr long smb2Magic = 0xFE534D42;
constexpr long codaMagic = 0x73757245;
constexpr long afsMagic = 0x5346414F;
constexpr long kafsMagic = 0x6B414653;
constexpr long ncpMagic = 0x564C;
constexpr long cephMagic = 0x00C36400;
constexpr long v9fsMagic = 0x01021997;
constexpr long isoMagic = 0x9660;
constexpr long udfMagic = 0x15013346;
constexpr long tmpfsMagic = 0x01021994;
constexpr long ramfsMagic = 0x858458F6;

// Removable media are mounted below these folders by the desktop.
bool IsUnderRemovableMountPoint(const std::string& folder)
{
    for (const std::string root : {"/media", "/run/media"}) {
        if (folder == root || folder.starts_with(root + "/")) {
            return true;
        }
    }
    return false;
}

} // namespace


FolderKind ProbeFolder(const std::string& folder)
{
    struct statfs info {};
    // Any failure counts as Missing, also a folder that exists but cannot be reached.
    if (statfs(folder.c_str(), &info) != 0) {
        return FolderKind::Missing;
    }
    // f_type is signed and may be only 32 bits wide, where a number with its top bit set, such as
    // 0xFF534D42, would come out negative. Going through unsigned int gives the positive value
    // that the constants hold.
    switch (static_cast<long>(static_cast<unsigned int>(info.f_type))) {
    case nfsMagic:
    case smbMagic:
    case cifsMagic:
    case smb2Magic:
    case codaMagic:
    case afsMagic:
    case kafsMagic:
    case ncpMagic:
    case cephMagic:
    case v9fsMagic:
        return FolderKind::Network;
    case isoMagic:
    case udfMagic:
        return FolderKind::OpticalDisc;
    case tmpfsMagic:
    case ramfsMagic:
        return FolderKind::Memory;
    // Whatever is not listed above counts as a local disk, so a further kind of network or memory
    // file system has to be added by hand to be refused.
    default:
        return FolderKind::LocalFixed;
    }
}

bool IsUsableFolder(std::string& folder, const FolderProbe& probe)
{
    if (folder.empty()) {
        return false;
    }
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (!HasPrintableCharacters(folder)) {
        return false;
    }
    // Only a full path names the same folder next time; "//" may be a network path.
    if (folder[0] != '/' || (folder.size() > 1 && folder[1] == '/')) {
        return false;
    }
    if (IsUnderRemovableMountPoint(folder)) {
        return false;
    }
    return probe(folder) == FolderKind::LocalFixed;
}


// Expects decimalPlaces from 0 to 6: the number becomes one character, and ParseSettingsValue
// ignores anything but those digits.
std::string BuildSettingsValue(const SavedSettings& settings, const std::string& folder)
{
    std::string value = PrintC("%c%c%c%.10f%*s", settings.useMiles ? 'M' : 'K',
                               settings.showSpeed ? 'S' : 'P', '0' + settings.decimalPlaces,
                               settings.movingThreshold, optionPadding, "");
    // Miles, pace, 2 decimals and a threshold of 0.5 give "MP20.5000000000" and five spaces, and
    // the folder then starts at position 20. With no folder the value is exactly 20 characters
    // long, which reads back as no folder stored.
    value.resize(folderPosition);
    value += folder;
    return CutText(value);
}

// Reads as far as the text goes and leaves the later settings alone: "M" by itself sets miles and
// pace and touches nothing else. An empty text changes nothing.
void ParseSettingsValue(std::string_view stored, SavedSettings& settings, const FolderProbe& probe)
{
    const std::string value = CutText(stored);
    if (value.empty()) {
        return;
    }
    // There is no test for K or P: any other letter means kilometres, or pace in the next
    // position.
    settings.useMiles = value[0] == 'M';
    settings.showSpeed = value.size() > 1 && value[1] == 'S';
    if (value.size() > 2 && value[2] >= '0' && value[2] <= '6') {
        settings.decimalPlaces = value[2] - '0';
    }
    if (value.size() > thresholdPosition) {
        const std::string number = value.substr(thresholdPosition, thresholdWidth);
        double threshold = 0;
        // "nan" and "inf" read as numbers but are none.
        if (std::sscanf(number.c_str(), "%lf", &threshold) == 1 && std::isfinite(threshold)) {
            settings.movingThreshold = threshold;
        }
    }
    // A folder that is no longer usable, say because its disk is now a network one, leaves the
    // loadPath that LoadSettings has put there.
    if (value.size() > folderPosition) {
        std::string folder = value.substr(folderPosition);
        if (IsUsableFolder(folder, probe)) {
            settings.loadPath = folder;
        }
    }
}

std::string BuildMinimumStopValue(const SavedSettings& settings)
{
    const double minimum = settings.minimumStopTime;
    // A value that is not a number fails both comparisons, so it is stored as the default.
    const bool inRange = minimum >= shortestMinimumStop && minimum <= longestMinimumStop;
    // "%.0f" rounds to the nearest whole number, so 59.7 would be stored as 60; floor makes it 59.
    return PrintC("%.0f", inRange ? std::floor(minimum) : defaultMinimumStopTime);
}

void ParseMinimumStopValue(std::string_view stored, SavedSettings& settings)
{
    if (const std::optional<double> minimum = ParseMinimumStopTime(stored)) {
        settings.minimumStopTime = *minimum;
    }
}

std::string BuildLapFiguresValue(const SavedSettings& settings)
{
    return settings.lapFigures == LapFigures::Points ? lapFiguresPoints : lapFiguresDevice;
}

void ParseLapFiguresValue(std::string_view stored, SavedSettings& settings)
{
    if (stored == lapFiguresDevice) {
        settings.lapFigures = LapFigures::Device;
    } else if (stored == lapFiguresPoints) {
        settings.lapFigures = LapFigures::Points;
    }
}

QStringList HiddenAtFirst()
{
    QStringList names;
    for (const FigureColumn column : figureColumnsHiddenAtFirst) {
        names.append(QLatin1String(figureColumnNames[static_cast<std::size_t>(column)]));
    }
    return names;
}

std::string BuildTimeZoneValue(const SavedSettings& settings)
{
    TimeZoneChoice stored;
    stored.activityZone = settings.timeZone.activityZone;
    return TimeZoneChoiceText(stored);
}

void ParseTimeZoneValue(std::string_view stored, SavedSettings& settings)
{
    // The window chooses between these two; a zone's name is the report's.
    for (const bool activityZone : {true, false}) {
        const TimeZoneChoice choice{activityZone, ZoneRule()};
        if (stored == TimeZoneChoiceText(choice)) {
            settings.timeZone = choice;
        }
    }
}

SettingsStore::SettingsStore(bool keyStoreAvailable, FolderProbe probe)
    : keyStoreAvailable_(keyStoreAvailable), probe_(std::move(probe))
{
}

void SettingsStore::LoadSettings(SavedSettings& settings, const std::string& currentFolder) const
{
    settings.loadPath.clear();
    std::string folder = currentFolder;
    if (folder.size() <= maxTextLength && IsUsableFolder(folder, probe_)) {
        settings.loadPath = folder;
    }
    if (OversizedStore(keyStoreAvailable_)) {
        return; // the defaults; TooLargeStore tells the user
    }
    if (KeyStore(StoreMode::Read, settings) == keyStoreUnavailable) {
        ProfileStore(StoreMode::Read, settings);
    }
}

std::optional<std::string> SettingsStore::TooLargeStore() const
{
    return OversizedStore(keyStoreAvailable_);
}

bool SettingsStore::SaveSettings(const SavedSettings& settings, std::string* reason) const
{
    SavedSettings copy = settings;
    std::string why;
    // Left as it is: it is not read, so it is not written either.
    if (const std::optional<std::string> large = OversizedStore(keyStoreAvailable_)) {
        why = *large;
    } else if (KeyStore(StoreMode::Write, copy, &why) == keyStoreUnavailable) {
        ProfileStore(StoreMode::Write, copy, &why);
    }
    if (why.empty()) {
        return true;
    }
    if (reason != nullptr) {
        *reason = why;
    }
    return false;
}

bool SettingsStore::WriteValue(QSettings& store, const QString& group, const SavedSettings& settings,
                               std::string* reason) const
{
    const std::string file = QFile::encodeName(store.fileName()).toStdString();
    const std::string root =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).toStdString();
    // Looked at right before the write: the store replaces the target of a
    // link, so a link planted by someone else would have us overwrite
    // whatever it points at.
    if (const std::optional<std::string> problem = SettingsFileProblem(root, file, RunningUser())) {
        if (reason != nullptr) {
            *reason = *problem;
        }
        return false;
    }
    store.setValue(group + valueName, QString::fromStdString(ValueToStore(settings)));
    store.setValue(group + minimumStopName, QString::fromStdString(BuildMinimumStopValue(settings)));
    store.setValue(group + lapFiguresName, QString::fromStdString(BuildLapFiguresValue(settings)));
    store.setValue(group + timeZoneName, QString::fromStdString(BuildTimeZoneValue(settings)));
    store.sync();
    if (store.status() != QSettings::NoError) {
        if (reason != nullptr) {
            *reason = file + " cannot be written";
        }
        return false;
    }
    return true;
}

std::string SettingsStore::ValueToStore(const SavedSettings& settings) const
{
    // The options the user chose are worth keeping even when the folder is not.
    std::string folder = settings.loadPath;
    // IsUsableFolder comes first because it may shorten the folder: 236 characters with a slash at
    // the end become 235 and just fit. A longer one is dropped whole, as cutting it would name
    // another folder.
    if (!IsUsableFolder(folder, probe_) || folder.size() > longestStoredFolder) {
        folder.clear();
    }
    return BuildSettingsValue(settings, folder);
}

int SettingsStore::KeyStore(StoreMode mode, SavedSettings& settings, std::string* reason) const
{
    if (!keyStoreAvailable_) {
        return keyStoreUnavailable;
    }
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, keyOrganisation, applicationName);
    if (store.status() != QSettings::NoError) {
        if (mode == StoreMode::Write && reason != nullptr) {
            const std::string file = QFile::encodeName(store.fileName()).toStdString();
            const std::string root = QFile::encodeName(
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).toStdString();
            *reason = SettingsFileProblem(root, file, RunningUser()).value_or(file + " cannot be read");
        }
        return keyStoreFailed;
    }
    if (mode == StoreMode::Read) {
        const QVariant stored = store.value(valueName);
        if (stored.isValid()) {
            ParseSettingsValue(stored.toString().toStdString(), settings, probe_);
        }
        ParseMinimumStopValue(store.value(minimumStopName).toString().toStdString(), settings);
        ParseLapFiguresValue(store.value(lapFiguresName).toString().toStdString(), settings);
        ParseTimeZoneValue(store.value(timeZoneName).toString().toStdString(), settings);
        return keyStoreDone;
    }
    return WriteValue(store, QString(), settings, reason) ? keyStoreDone : keyStoreFailed;
}

void SettingsStore::ProfileStore(StoreMode mode, SavedSettings& settings, std::string* reason) const
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, profileOrganisation, applicationName);
    store.beginGroup(profileSection);
    if (mode == StoreMode::Read) {
        const std::string stored = store.value(valueName).toString().toStdString();
        if (!stored.empty()) {
            ParseSettingsValue(stored, settings, probe_);
        }
        ParseMinimumStopValue(store.value(minimumStopName).toString().toStdString(), settings);
        ParseLapFiguresValue(store.value(lapFiguresName).toString().toStdString(), settings);
        ParseTimeZoneValue(store.value(timeZoneName).toString().toStdString(), settings);
        return;
    }
    store.endGroup();
    WriteValue(store, QString::fromLatin1(profileSection) + QLatin1Char('/'), settings, reason);
}

std::optional<std::string> SettingsFileProblem(const std::string& root, const std::string& file,
                                               unsigned int user)
{
    // The folders from the configuration folder down, then the file; just
    // the file's folder and the file when it lies elsewhere.
    std::vector<std::string> chain;
    const std::filesystem::path rootPath = std::filesystem::path(root).lexically_normal();
    const std::filesystem::path filePath = std::filesystem::path(file).lexically_normal();
    const std::filesystem::path inside = filePath.lexically_relative(rootPath);
    if (!root.empty() && !inside.empty() && *inside.begin() != "..") {
        std::filesystem::path at = rootPath;
        chain.push_back(at.string());
        for (const std::filesystem::path& part : inside) {
            at /= part;
            chain.push_back(at.string());
        }
    } else {
        chain.push_back(filePath.parent_path().string());
        chain.push_back(filePath.string());
    }

    for (std::size_t k = 0; k < chain.size(); ++k) {
        const std::string& path = chain[k];
        const bool isFile = k + 1 == chain.size();
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0) {
            // Missing: it and what lies under it will be made.
            return std::nullopt;
        }
        struct stat target = link;
        if (S_ISLNK(link.st_mode)) {
            if (link.st_uid != user) {
                return path + " is a link owned by another user";
            }
            if (::stat(path.c_str(), &target) != 0) {
                return path + " is a link that leads nowhere";
            }
            // Whoever planted it, a link to what another user owns would
            // have that made ours (root writes anywhere).
            if (target.st_uid != user) {
                return path + " is a link to what another user owns";
            }
        }
        if (!isFile && !S_ISDIR(target.st_mode)) {
            return path + " is not a folder";
        }
        if (isFile && !S_ISREG(target.st_mode)) {
            return path + " is not a regular file";
        }
        // Root passes access(W_OK) for any file: a file no one may write
        // is read-only to root too.
        constexpr mode_t anyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
        if (isFile && (::access(path.c_str(), W_OK) != 0 || (target.st_mode & anyWrite) == 0)) {
            return path + " is read-only";
        }
    }
    return std::nullopt;
}

void SettingsStore::LoadWindowMemory(WindowMemory& memory) const
{
    if (OversizedStore(keyStoreAvailable_)) {
        return;
    }
    if (keyStoreAvailable_) {
        const QSettings store(QSettings::NativeFormat, QSettings::UserScope, keyOrganisation, applicationName);
        ReadMemory(store, memory);
        return;
    }
    QSettings store(QSettings::IniFormat, QSettings::UserScope, profileOrganisation, applicationName);
    store.beginGroup(windowSection);
    ReadMemory(store, memory);
}

bool SettingsStore::SaveWindowMemory(const WindowMemory& memory) const
{
    if (OversizedStore(keyStoreAvailable_)) {
        return false;
    }
    QSettings store(keyStoreAvailable_ ? QSettings::NativeFormat : QSettings::IniFormat, QSettings::UserScope,
                    keyStoreAvailable_ ? keyOrganisation : profileOrganisation, applicationName);
    // The same file as the settings value, under the same rule: never
    // written through a link of another user, nor to anything but a file.
    const std::string file = QFile::encodeName(store.fileName()).toStdString();
    const std::string root =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).toStdString();
    if (store.status() != QSettings::NoError || SettingsFileProblem(root, file, RunningUser())) {
        return false;
    }
    if (!keyStoreAvailable_) {
        store.beginGroup(windowSection);
    }
    // Another window may have ended since this one started: its files stay,
    // after this window's.
    WindowMemory merged = memory;
    WindowMemory stored;
    stored.recentFiles.clear();
    ReadMemory(store, stored);
    merged.recentFiles = MergedRecentFiles(memory.recentFiles, stored.recentFiles);
    WriteMemory(store, merged);
    if (!keyStoreAvailable_) {
        store.endGroup();
    }
    store.sync();
    return store.status() == QSettings::NoError;
}

QList<QByteArray> WithRecentFile(QList<QByteArray> files, const QByteArray& path)
{
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > maxRecentFiles) {
        files.removeLast();
    }
    return files;
}

QList<QByteArray> MergedRecentFiles(const QList<QByteArray>& mine, const QList<QByteArray>& stored)
{
    QList<QByteArray> files;
    for (const QList<QByteArray>* list : {&mine, &stored}) {
        for (const QByteArray& file : *list) {
            if (files.size() < maxRecentFiles && !file.isEmpty() && !files.contains(file)) {
                files.append(file);
            }
        }
    }
    return files;
}

// Creates the configuration folder if it is not there yet, so asking may change the disk. mkpath
// also succeeds when the folder already exists.
bool KeyStoreAvailable()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return !folder.isEmpty() && QDir().mkpath(folder);
}

// Gives an empty text instead of throwing when the folder cannot be determined, for example
// because it was deleted. LoadSettings copes with that, as IsUsableFolder refuses an empty folder.
std::string CurrentFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

} // namespace drovik
