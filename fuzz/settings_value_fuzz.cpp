// Any text as a stored settings value: the parse takes only what it can read
// (letters, a decimal digit from 0 to 6, a finite threshold, a usable folder)
// and keeps the rest as it was; what it took, built into a value again and
// parsed once more, gives the same settings. Whether a folder is on a fixed
// disk is answered here from the folder's text, so that every kind of folder
// turns up without the file system being asked about made-up paths.
#include "fuzz_support.h"

#include "model/window_state.h"
#include "shell/settings_store.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using drovik::fuzz::Check;

// Positions 3 to 18 of the value hold the threshold; "%.10f" of a threshold
// that prints longer is cut there and cannot come back whole.
constexpr std::size_t thresholdWidth = 16;
constexpr std::size_t folderPosition = 20;
constexpr std::size_t longestStoredFolder = 255 - folderPosition;

drovik::FolderKind MadeUpKind(const std::string& folder)
{
    // A folder with or without trailing separators is the same folder.
    std::string_view name = folder;
    while (name.size() > 1 && name.back() == '/') {
        name.remove_suffix(1);
    }
    const std::uint64_t hash =
        drovik::fuzz::InputHash(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    static constexpr drovik::FolderKind others[] = {
        drovik::FolderKind::Missing,     drovik::FolderKind::Network, drovik::FolderKind::OpticalDisc,
        drovik::FolderKind::Memory,      drovik::FolderKind::Removable,
    };
    return hash % 3 != 0 ? drovik::FolderKind::LocalFixed : others[(hash / 3) % 5];
}

// The value the store writes at exit: the options always, the folder only
// when it is usable and fits.
std::string ValueToStore(const drovik::SavedSettings& settings, const drovik::FolderProbe& probe)
{
    std::string folder = settings.loadPath;
    if (!drovik::IsUsableFolder(folder, probe) || folder.size() > longestStoredFolder) {
        folder.clear();
    }
    return drovik::BuildSettingsValue(settings, folder);
}

std::string WithoutTrailingSeparators(std::string value)
{
    while (value.size() > folderPosition + 1 && value.back() == '/') {
        value.pop_back();
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const drovik::FolderProbe probe = MadeUpKind;
    const std::string_view value(reinterpret_cast<const char*>(data), size);

    drovik::SavedSettings settings;
    const std::string startFolder = "/home/rider/rides";
    settings.loadPath = startFolder;
    drovik::ParseSettingsValue(value, settings, probe);

    Check(settings.decimalPlaces >= 0 && settings.decimalPlaces <= 6, "decimal places out of range");
    Check(std::isfinite(settings.movingThreshold), "a threshold that is not a number");
    if (settings.loadPath != startFolder) {
        std::string folder = settings.loadPath;
        Check(drovik::IsUsableFolder(folder, probe), "a remembered folder that is not usable");
    }

    // Saved at exit and read at the next start, the settings come back; the
    // value written then settles after one more run.
    const std::string stored = ValueToStore(settings, probe);
    drovik::SavedSettings next;
    next.useMiles = !settings.useMiles;
    next.showSpeed = !settings.showSpeed;
    next.decimalPlaces = settings.decimalPlaces == 0 ? 1 : 0;
    next.loadPath = startFolder;
    drovik::ParseSettingsValue(stored, next, probe);
    Check(next.useMiles == settings.useMiles && next.showSpeed == settings.showSpeed &&
              next.decimalPlaces == settings.decimalPlaces,
          "the options do not survive being stored");
    char printed[512];
    const int length = std::snprintf(printed, sizeof printed, "%.10f", settings.movingThreshold);
    const bool thresholdFits = length > 0 && static_cast<std::size_t>(length) <= thresholdWidth;
    if (thresholdFits) {
        Check(std::fabs(next.movingThreshold - settings.movingThreshold) <= 1e-10,
              "the threshold does not survive being stored");
    }
    std::string storedNext = ValueToStore(next, probe);
    drovik::SavedSettings last = next;
    drovik::ParseSettingsValue(storedNext, last, probe);
    // Each save drops one trailing separator of the folder, which names the
    // same folder with or without them. A threshold too long for its
    // positions loses digits on every run; the options and the folder must
    // settle all the same.
    const std::string storedLast = WithoutTrailingSeparators(ValueToStore(last, probe));
    storedNext = WithoutTrailingSeparators(storedNext);
    if (thresholdFits) {
        Check(storedLast == storedNext, "the stored value keeps changing from run to run");
    } else {
        Check(storedLast.substr(0, 3) == storedNext.substr(0, 3) &&
                  storedLast.substr(std::min(storedLast.size(), folderPosition)) ==
                      storedNext.substr(std::min(storedNext.size(), folderPosition)),
              "the stored options or folder keep changing from run to run");
    }
    return 0;
}
