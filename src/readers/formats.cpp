#include "readers/formats.h"

#include "model/text.h"
#include "readers/fit/fit_reader.h"
#include "readers/gzip_file.h"
#include "readers/gpx_reader.h"
#include "readers/tcx_reader.h"

#include <array>

namespace drovik {

namespace {

// GPX's type is in the desktop's own database; the other two are defined
// by the program's resources/drovik-mime.xml.
constexpr std::array<ActivityFormat, 3> formats = {{
    {".gpx", "GPX", "application/gpx+xml", &ReadGpxFileWithProgress},
    {".tcx", "TCX", "application/vnd.garmin.tcx+xml", &ReadTcxFileWithProgress},
    {".fit", "FIT", "application/vnd.ant.fit", &ReadFitFileWithProgress},
}};

// The result is a view into `path` and lives no longer than its characters. "a.b/ride" gives an
// empty view, "ride.fit.gz" gives ".gz".
std::string_view ExtensionOf(std::string_view path)
{
    const std::size_t separator = path.find_last_of('/');
    const std::string_view name = separator == std::string_view::npos ? path
                                                                       : path.substr(separator + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// "a, b, c" with `lastJoin` before the last item instead of the comma.
template <typename Field>
std::string ListText(Field field, std::string_view lastJoin)
{
    std::string text;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) {
            // With three formats, i = 1 gets the comma and i = 2, the last, gets `lastJoin`.
            text += i + 1 == formats.size() ? lastJoin : std::string_view(", ");
        }
        text += field(formats[i]);
    }
    return text;
}

} // namespace

std::span<const ActivityFormat> ActivityFormats()
{
    return formats;
}

const ActivityFormat* FindActivityFormat(std::string_view path)
{
    // "ride.fit.gz" is a FIT file, inflated as it is opened.
    const std::string_view extension = ExtensionOf(WithoutGzipSuffix(path));
    for (const ActivityFormat& format : formats) {
        if (EqualsIgnoringCase(extension, format.extension)) {
            return &format;
        }
    }
    return nullptr;
}

std::string ExtensionsText(std::string_view lastJoin)
{
    return ListText([](const ActivityFormat& format) { return format.extension; }, lastJoin);
}

std::string LabelsText(std::string_view lastJoin)
{
    return ListText([](const ActivityFormat& format) { return format.label; }, lastJoin);
}

} // namespace drovik
