#include "presentation/export_names.h"

#include "model/text.h"
#include "readers/regular_file.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace drovik {

namespace {

constexpr std::string_view listName = "activities.csv";
constexpr std::string_view fileColumn = "Filename";
constexpr std::string_view nameColumn = "Activity Name";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// Folders looked in: the file's own and the two above it, as an export
// lays out "export/activities/123.fit.gz" beside "export/activities.csv".
constexpr int foldersLookedIn = 3;
// An activities.csv larger than this is no list of names.
constexpr long largestListBytes = 64L << 20;

// The fields of one CSV record from `at`, which moves past its line end.
std::vector<std::string> ReadRecord(std::string_view text, std::size_t& at)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    while (at < text.size()) {
        const char c = text[at++];
        if (quoted) {
            if (c == '"') {
                if (at < text.size() && text[at] == '"') {
                    fields.back() += '"';
                    ++at;
                } else {
                    quoted = false;
                }
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

std::optional<ExportNameList> ReadExportNameList(std::string_view text)
{
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    std::size_t at = 0;
    const std::vector<std::string> header = ReadRecord(text, at);
    std::size_t file = header.size();
    std::size_t name = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == fileColumn && file == header.size()) {
            file = i;
        } else if (header[i] == nameColumn && name == header.size()) {
            name = i;
        }
    }
    if (file == header.size() || name == header.size()) {
        return std::nullopt;
    }
    ExportNameList names;
    while (at < text.size()) {
        const std::vector<std::string> record = ReadRecord(text, at);
        if (file < record.size() && name < record.size() && !record[file].empty() && !record[name].empty()) {
            names.emplace(record[file], CutText(record[name]));
        }
    }
    return names;
}

std::vector<ExportNamePlace> ExportNamePlaces(const std::string& path)
{
    std::vector<ExportNamePlace> places;
    std::size_t end = path.size();
    for (int level = 0; level < foldersLookedIn; ++level) {
        const std::size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
        if (slash == std::string::npos) {
            // A relative path's first folder is the one it starts from.
            places.push_back({std::string(listName), path});
            break;
        }
        places.push_back({path.substr(0, slash + 1) + std::string(listName), path.substr(slash + 1)});
        if (slash == 0) {
            break;
        }
        end = slash;
    }
    return places;
}

std::optional<ExportNameList> ReadExportNameFile(const std::string& listPath)
{
    OpenStatus status = OpenStatus::CannotOpen;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(OpenRegularFile(listPath, status), std::fclose);
    if (!stream) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0;) {
        text.append(buffer, got);
        if (static_cast<long>(text.size()) > largestListBytes) {
            return std::nullopt;
        }
    }
    return ReadExportNameList(text);
}

std::optional<std::string> FindExportName(const std::string& path)
{
    for (const ExportNamePlace& place : ExportNamePlaces(path)) {
        if (const std::optional<ExportNameList> names = ReadExportNameFile(place.listPath)) {
            const auto found = names->find(place.relativePath);
            if (found != names->end()) {
                return found->second;
            }
            // The nearest list speaks for its folder: one above does not
            // name what it leaves out.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool ApplyExportName(LoadedFile& file, const std::string& name)
{
    bool changed = false;
    for (Activity& activity : file.activities) {
        // A FIT file holds no name of its own: its activities' are made from the sport.
        if ((file.kind == FitLaps || activity.name.empty()) && activity.name != name) {
            activity.name = name;
            changed = true;
        }
    }
    return changed;
}

} // namespace drovik
