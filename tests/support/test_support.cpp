/*
 * Gives tests their surroundings: sample files found under a folder fixed at build time, a scratch
 * folder, and a TZ setting. The last two are tied to object lifetime, changing the system in the
 * constructor and undoing it in the destructor.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>

namespace drovik::test {

std::filesystem::path SamplesFolder()
{
    std::error_code error;
    const std::filesystem::path folder(DROVIK_SAMPLES_DIR);
    // With an error code passed, a missing folder yields false instead of an exception.
    if (std::filesystem::is_directory(folder, error)) {
        return folder;
    }
    return {};
}

std::vector<std::filesystem::path> SampleFiles(std::string_view subfolder)
{
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = SamplesFolder();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder / subfolder, error)) {
        return files;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder / subfolder, error)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("drovik-test-" + std::to_string(random()));
        // Returns false when the name already exists, so a folder is never shared and another
        // number is tried.
        if (std::filesystem::create_directory(path_)) {
            break;
        }
    }
}

TemporaryFolder::~TemporaryFolder()
{
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TemporaryFolder::Write(const std::string& name, std::string_view bytes) const
{
    const std::filesystem::path file = path_ / name;
    // Closed on return, so the caller finds the bytes written out.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

ZoneSetting::ZoneSetting(const char* zone)
{
    if (const char* old = std::getenv("TZ")) {
        // Copied, because setenv may invalidate the pointer from getenv.
        old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
}

ZoneSetting::~ZoneSetting()
{
    // An unset TZ differs from an empty one, so it is removed again rather than set to "".
    if (old_) {
        setenv("TZ", old_->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

bool ZoneInstalled(const char* zone)
{
    return std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone);
}

} // namespace drovik::test
