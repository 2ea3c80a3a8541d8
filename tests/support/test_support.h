#pragma once

// What every test executable may need: the sample files, a temporary folder,
// and a time zone set for the test's length.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::test {

// The folder of real device files, or an empty path when it is absent.
std::filesystem::path SamplesFolder();

// Every regular file in a subfolder of the samples ("gpx", "tcx", "fit"),
// sorted by name; empty when the folder is absent.
std::vector<std::filesystem::path> SampleFiles(std::string_view subfolder);

// A temporary folder for one test, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` to a file of the folder and returns its full path.
    std::string Write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Sets TZ for the life of the object and puts the old value back after:
// times are read in the zone's local time, and zones with changing offsets
// are where conversions can go wrong.
class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone);
    ~ZoneSetting();
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

private:
    std::optional<std::string> old_;
};

// True when the system has the zone's rules (tests of a zone skip without).
bool ZoneInstalled(const char* zone);

} // namespace drovik::test
