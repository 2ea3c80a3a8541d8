#pragma once

// Activity names as bulk exports give them: a folder (or an archive) holding
// "activities.csv", whose columns "Filename" and "Activity Name" name each
// activity file by its path relative to that folder.

#include "model/activity.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace drovik {

// File path relative to the list's folder -> activity name.
using ExportNameList = std::map<std::string, std::string, std::less<>>;

// The names of an activities.csv text (RFC 4180 quoting, a byte order mark
// and CR LF or LF line ends taken); nothing when its header has no
// "Filename" or no "Activity Name" column. Rows without a file name or a
// name are left out.
std::optional<ExportNameList> ReadExportNameList(std::string_view text);

// Where an activities.csv that may name the file at `path` lies: the file's
// own folder and the two above it, nearest first, each with the path of
// the file relative to it. A path through an archive ("export.zip/a/1.fit")
// looks inside the archive too ("export.zip/activities.csv").
struct ExportNamePlace {
    std::string listPath;     // ".../activities.csv"
    std::string relativePath; // the file's path from that folder
};
std::vector<ExportNamePlace> ExportNamePlaces(const std::string& path);

// Reads the activities.csv at `listPath` (a plain file or an archive's
// member); nothing when there is none or it names no files.
std::optional<ExportNameList> ReadExportNameFile(const std::string& listPath);

// The name the nearest activities.csv gives the file at `path`, if any.
std::optional<std::string> FindExportName(const std::string& path);

// Gives the file's activities the export's name where theirs is only made
// from the sport (every FIT activity's) or missing: a name the file holds
// itself (a GPX track's, a TCX activity's Id) wins. True when one changed.
bool ApplyExportName(LoadedFile& file, const std::string& name);

} // namespace drovik
