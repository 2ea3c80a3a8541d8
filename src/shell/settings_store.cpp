#include "shell/settings_store.h"

#include "model/text.h"
#include "presentation/activity_lists.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <optional>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/vfs.h>
#endif

namespace drovik {

namespace {

// The folder starts here in the settings value; what comes before is the
// options. Anything longer than 255 - 20 characters cannot follow them.
constexpr std::size_t folderPosition = 20;
constexpr std::size_t longestStoredFolder = maxTextLength - folderPosition;
constexpr std::size_t thresholdPosition = 3;
constexpr std::size_t thresholdWidth = 16; // positions 3 to 18
constexpr int optionPadding = 24;

constexpr char valueName[] = "LoadPath";
// The minimum stop time came after the fixed layout of the settings value
// was settled: it is a value of its own beside it, whole seconds, so that a
// value stored by an earlier version still reads as it did.
constexpr char minimumStopName[] = "MinimumStop";
constexpr char profileSection[] = "Pathnames";
constexpr char keyOrganisation[] = "Halvane";
constexpr char profileOrganisation[] = "Software/Halvane/Drovik";
constexpr char applicationName[] = "Drovik";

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

#ifndef _WIN32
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
#endif

} // namespace

#ifdef _WIN32

FolderKind ProbeFolder(const std::string& folder)
{
    if (_access(folder.c_str(), 0) != 0) {
        return FolderKind::Missing;
    }
    const char root[] = {folder[0], ':', '\\', 0};
    switch (GetDriveTypeA(root)) {
    case DRIVE_FIXED:
        return FolderKind::LocalFixed;
    case DRIVE_REMOTE:
        return FolderKind::Network;
    case DRIVE_CDROM:
        return FolderKind::OpticalDisc;
    case DRIVE_RAMDISK:
        return FolderKind::Memory;
    default:
        return FolderKind::Removable;
    }
}

bool IsUsableFolder(std::string& folder, const FolderProbe& probe)
{
    if (folder.empty()) {
        return false;
    }
    // A root such as D:\ keeps its separator.
    const char last = folder.back();
    if ((last == '/' || last == '\\') && (folder.size() < 2 || folder[folder.size() - 2] != ':')) {
        folder.pop_back();
        if (folder.empty()) {
            return false;
        }
    }
    if (!HasPrintableCharacters(folder) || folder[0] == '/' || folder[0] == '\\') {
        return false;
    }
    if (folder.size() < 2 || folder[1] != ':') {
        return false;
    }
    const char drive = folder[0];
    if (!((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))) {
        return false;
    }
    return probe(folder) == FolderKind::LocalFixed;
}

#else

FolderKind ProbeFolder(const std::string& folder)
{
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) {
        return FolderKind::Missing;
    }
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

#endif

std::string BuildSettingsValue(const SavedSettings& settings, const std::string& folder)
{
    std::string value = PrintC("%c%c%c%.10f%*s", settings.useMiles ? 'M' : 'K',
                               settings.showSpeed ? 'S' : 'P', '0' + settings.decimalPlaces,
                               settings.movingThreshold, optionPadding, "");
    value.resize(folderPosition);
    value += folder;
    return CutText(value);
}

void ParseSettingsValue(std::string_view stored, SavedSettings& settings, const FolderProbe& probe)
{
    const std::string value = CutText(stored);
    if (value.empty()) {
        return;
    }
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
    const bool inRange = minimum >= shortestMinimumStop && minimum <= longestMinimumStop;
    return PrintC("%.0f", inRange ? std::floor(minimum) : defaultMinimumStopTime);
}

void ParseMinimumStopValue(std::string_view stored, SavedSettings& settings)
{
    if (const std::optional<double> minimum = ParseMinimumStopTime(stored)) {
        settings.minimumStopTime = *minimum;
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
    if (KeyStore(StoreMode::Read, settings) == keyStoreUnavailable) {
        ProfileStore(StoreMode::Read, settings);
    }
}

void SettingsStore::SaveSettings(const SavedSettings& settings) const
{
    SavedSettings copy = settings;
    if (KeyStore(StoreMode::Write, copy) == keyStoreUnavailable) {
        ProfileStore(StoreMode::Write, copy);
    }
}

std::string SettingsStore::ValueToStore(const SavedSettings& settings) const
{
    // The options the user chose are worth keeping even when the folder is not.
    std::string folder = settings.loadPath;
    if (!IsUsableFolder(folder, probe_) || folder.size() > longestStoredFolder) {
        folder.clear();
    }
    return BuildSettingsValue(settings, folder);
}

int SettingsStore::KeyStore(StoreMode mode, SavedSettings& settings) const
{
    if (!keyStoreAvailable_) {
        return keyStoreUnavailable;
    }
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, keyOrganisation, applicationName);
    if (store.status() != QSettings::NoError) {
        return keyStoreFailed;
    }
    if (mode == StoreMode::Read) {
        const QVariant stored = store.value(valueName);
        if (stored.isValid()) {
            ParseSettingsValue(stored.toString().toStdString(), settings, probe_);
        }
        ParseMinimumStopValue(store.value(minimumStopName).toString().toStdString(), settings);
        return keyStoreDone;
    }
    store.setValue(valueName, QString::fromStdString(ValueToStore(settings)));
    store.setValue(minimumStopName, QString::fromStdString(BuildMinimumStopValue(settings)));
    store.sync();
    return store.status() == QSettings::NoError ? keyStoreDone : keyStoreFailed;
}

void SettingsStore::ProfileStore(StoreMode mode, SavedSettings& settings) const
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, profileOrganisation, applicationName);
    store.beginGroup(profileSection);
    if (mode == StoreMode::Read) {
        const std::string stored = store.value(valueName).toString().toStdString();
        if (!stored.empty()) {
            ParseSettingsValue(stored, settings, probe_);
        }
        ParseMinimumStopValue(store.value(minimumStopName).toString().toStdString(), settings);
        return;
    }
    store.setValue(valueName, QString::fromStdString(ValueToStore(settings)));
    store.setValue(minimumStopName, QString::fromStdString(BuildMinimumStopValue(settings)));
    store.endGroup();
    store.sync();
}

bool KeyStoreAvailable()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return !folder.isEmpty() && QDir().mkpath(folder);
}

std::string CurrentFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

} // namespace drovik
