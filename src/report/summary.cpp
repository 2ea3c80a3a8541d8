#include "report/summary.h"

#include "model/message_sink.h"
#include "model/parallel_work.h"
#include "model/text.h"
#include "model/thread_start.h"
#include "presentation/entry.h"
#include "presentation/load_pipeline.h"
#include "presentation/numbers_export.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"
#include "presentation/export_names.h"
#include "readers/archive_path.h"
#include "readers/formats.h"
#include "readers/xml_file.h"
#include "readers/zip_archive.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace drovik {

namespace {

namespace fs = std::filesystem;

// Each thread reads one file at a time; the lines of up to this many files
// per thread, read but not yet written, wait for their turn. The lines are
// small beside the files they come from, and the room lets the threads go
// on past a long file at the head of the queue instead of waiting for it.
constexpr std::size_t waitingResultsPerThread = 4;
// The progress line is redrawn at most this often.
constexpr auto progressInterval = std::chrono::milliseconds(100);

// What reading one file gave, until it is written.
struct FileResult {
    std::string lines;
    std::string messages; // each line behind the file's path
    std::vector<std::string> texts; // the same messages as they were shown
    bool refused = false;
    bool outOfMemory = false; // refused, or its lines lost, for want of memory
    bool done = false;
    std::int32_t activities = 0; // of a file read
};

// One line of stderr about a path. Paths and the messages that quote a file
// can hold control characters, and stderr is a terminal too: they are
// replaced there (the numbers on stdout keep every byte).
std::string MessageLine(std::string_view path, std::string_view text)
{
    std::string line(path);
    line += ": ";
    line += text;
    return RepairTerminalText(line) + '\n';
}

// Messages of one file, each behind its path, kept until the file's turn.
class PrefixingSink final : public MessageSink {
public:
    PrefixingSink(const std::string& path, bool showInformation, FileResult& result)
        : path_(path), showInformation_(showInformation), result_(result)
    {
    }
    void ShowMessage(const std::string& text) override
    {
        if (text == notEnoughMemoryMessage || text == notEnoughMemoryForTableMessage) {
            outOfMemory_ = true;
        }
        Add(text);
    }
    void ShowInformation(const std::string& text) override
    {
        if (showInformation_) {
            Add(text);
        }
    }
    void Add(std::string_view text)
    {
        result_.messages += MessageLine(path_, text);
        result_.texts.emplace_back(text);
    }
    bool outOfMemory() const { return outOfMemory_; }

private:
    const std::string& path_;
    bool outOfMemory_ = false;
    bool showInformation_;
    FileResult& result_;
};

class StringOutput final : public ExportOutput {
public:
    explicit StringOutput(std::string& text) : text_(text) {}
    void Write(std::string_view text) override { text_ += text; }

private:
    std::string& text_;
};

struct Found {
    std::vector<std::string> files;
    std::string messages;
    std::vector<std::pair<std::string, std::string>> refusals; // path and text
    std::size_t refused = 0; // paths refused before any file is read
};

void Refuse(Found& found, const std::string& path, const std::string& text)
{
    found.messages += MessageLine(path, text);
    found.refusals.emplace_back(path, text);
    ++found.refused;
}

// The activity files inside a zip archive, each named by the archive's path,
// a '/' and its own path there; they are inflated as they are read, on the
// threads that read them.
void FindInArchive(const std::string& archive, Found& found)
{
    std::vector<ArchiveEntry> entries;
    std::vector<RefusedMember> refused;
    std::string refusal;
    if (!ListArchiveActivities(archive, entries, refusal, &refused)) {
        Refuse(found, archive, refusal);
        return;
    }
    for (const ArchiveEntry& entry : entries) {
        found.files.push_back(archive + "/" + entry.name);
    }
    for (const RefusedMember& member : refused) {
        Refuse(found, archive + "/" + member.name, member.refusal);
    }
}

// The activity files of one folder, of its subfolders too when recursive.
// Entries that are neither regular files nor folders (or links to them) are
// passed over, as are files of other extensions; links to folders are not
// followed down, so a link back up cannot make the walk endless. A link of
// an activity file's name that leads nowhere (dangling, or a loop) is taken
// as a file, so that its reader refuses it as it would on the command line.
// A folder that cannot be read is refused and the walk goes on with the
// others.
void FindInFolder(const std::string& top, bool recursive, Found& found)
{
    std::vector<std::string> folders{top};
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::directory_entry& entry = *it;
            std::error_code typeError;
            if (recursive && entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
                folders.push_back(entry.path().native());
            } else if (HasActivityFileExtension(entry.path().native()) &&
                       (entry.is_regular_file(typeError) ||
                        (entry.is_symlink(typeError) && !fs::exists(entry.status(typeError))))) {
                found.files.push_back(entry.path().native());
            } else if (HasZipSuffix(entry.path().native()) && entry.is_regular_file(typeError)) {
                FindInArchive(entry.path().native(), found);
            }
        }
        if (error) {
            Refuse(found, folder, "cannot read the folder: " + error.message());
        }
    }
}

// The file a path names, as (device, inode); none when it cannot be stat'ed.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::pair<dev_t, ino_t>(status.st_dev, status.st_ino);
}

// Keeps the paths of found.files from `from` on that name a file not named
// before: one file reached under several names (a folder named twice, once
// as "dir" and once as "./dir", a path with "//", a hard link) is read once,
// under the first. `seen` holds the files named so far.
void DropFilesNamedBefore(Found& found, std::size_t from,
                          std::set<std::pair<dev_t, ino_t>>& seen)
{
    // One walk's names in byte order, so that which of two names of one
    // file is kept does not depend on the order the folder lists them in.
    std::sort(found.files.begin() + static_cast<std::ptrdiff_t>(from), found.files.end());
    std::size_t kept = from;
    for (std::size_t i = from; i < found.files.size(); ++i) {
        const std::optional<std::pair<dev_t, ino_t>> identity = FileIdentity(found.files[i]);
        if (identity && !seen.insert(*identity).second) {
            continue;
        }
        if (kept != i) {
            found.files[kept] = std::move(found.files[i]);
        }
        ++kept;
    }
    found.files.resize(kept);
}

Found FindFiles(const SummaryOptions& options)
{
    Found found;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& path : options.paths) {
        const std::size_t from = found.files.size();
        std::error_code error;
        if (fs::is_directory(path, error)) {
            FindInFolder(path, options.recursive, found);
            DropFilesNamedBefore(found, from, seen);
        } else if (HasActivityFileExtension(path)) {
            // The reader says why, should it not open.
            found.files.push_back(path);
            DropFilesNamedBefore(found, from, seen);
        } else if (HasZipSuffix(path) && fs::is_regular_file(path, error)) {
            FindInArchive(path, found);
        } else if (!fs::exists(fs::symlink_status(path, error))) {
            Refuse(found, path, "no such file or folder");
        } else {
            Refuse(found, path, "not a " + ExtensionsText(" or ") + " file");
        }
    }
    // Byte order of the paths, whatever order the file system lists them
    // in; a name given twice is read once.
    std::sort(found.files.begin(), found.files.end());
    found.files.erase(std::unique(found.files.begin(), found.files.end()), found.files.end());
    return found;
}

// The name each file's export gives it (activities.csv), read once for all
// the files beside each list.
std::vector<std::optional<std::string>> ExportNamesOf(const std::vector<std::string>& files)
{
    std::map<std::string, std::optional<ExportNameList>> lists;
    std::vector<std::optional<std::string>> names(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const ExportNamePlace& place : ExportNamePlaces(files[i])) {
            auto list = lists.find(place.listPath);
            if (list == lists.end()) {
                list = lists.emplace(place.listPath, ReadExportNameFile(place.listPath)).first;
            }
            if (list->second) {
                // The nearest list speaks for its folder.
                if (const auto found = list->second->find(place.relativePath); found != list->second->end()) {
                    names[i] = found->second;
                }
                break;
            }
        }
    }
    return names;
}

// Reads one file and makes its lines; never throws.
void ReadOne(const SummaryOptions& options, double threshold, const std::string& path,
             const std::optional<std::string>& exportName, FileResult& result)
{
    try {
        WindowState state;
        state.useMiles = options.useMiles;
        state.showSpeed = options.showSpeed;
        state.movingThreshold = threshold;
        state.timeZone = options.timeZone;
        TableView view;
        PrefixingSink sink(path, options.showInformation, result);
        if (LoadActivityFile(state, view, path, sink) != LoadOutcome::Loaded) {
            result.refused = true;
            result.outOfMemory = sink.outOfMemory();
            return;
        }
        if (exportName) {
            ApplyExportName(state.loadedFile, *exportName);
        }
        const std::int32_t count = state.loadedFile.activityCount();
        result.activities = count;
        if (count == 0) {
            sink.Add("the file holds no activity");
        }
        StringOutput output(result.lines);
        for (std::int32_t i = 0; i < count; ++i) {
            if (options.segmentLength) {
                state.selectedActivity = i;
                if (ApplyEntry(state, view, idSegmentLength, *options.segmentLength) !=
                    EntryResult::Accepted) {
                    sink.Add(PrintC("activity %d: segment length \"", i + 1) + *options.segmentLength +
                             "\" not accepted; the file's own segments are given");
                }
            }
            WriteActivityNumbers(state, static_cast<std::size_t>(i), path,
                                 options.allRows ? NumbersRows::All : NumbersRows::Complete, output);
        }
    } catch (const std::bad_alloc&) {
        result.lines.clear();
        result.lines.shrink_to_fit();
        result.messages += MessageLine(path, "out of memory");
        result.texts.emplace_back("out of memory");
        result.refused = true;
        result.outOfMemory = true;
    }
}

// The threshold text in km/h under the units chosen, checked once for all
// files: its reading does not depend on the file.
std::optional<double> ThresholdOf(const SummaryOptions& options)
{
    WindowState state;
    state.useMiles = options.useMiles;
    state.showSpeed = options.showSpeed;
    if (!options.threshold) {
        return state.movingThreshold;
    }
    TableView view;
    if (ApplyEntry(state, view, idThreshold, *options.threshold) != EntryResult::Accepted) {
        return std::nullopt;
    }
    return state.movingThreshold;
}

// A segment length that no activity would take, whatever its length: checked
// on an activity of no length, which takes every length in range.
bool SegmentLengthReadable(const SummaryOptions& options)
{
    if (!options.segmentLength) {
        return true;
    }
    WindowState state;
    state.useMiles = options.useMiles;
    state.showSpeed = options.showSpeed;
    state.loadedFile.activities.emplace_back();
    TableView view;
    return ApplyEntry(state, view, idSegmentLength, *options.segmentLength) == EntryResult::Accepted;
}

// The progress line on a terminal: redrawn in place, cleared before any
// message and ended with a line break when the run ends.
class Progress {
public:
    Progress(std::size_t total, bool onTerminal)
        : shown_(onTerminal && isatty(STDERR_FILENO) == 1), sharesScreen_(shown_ && isatty(STDOUT_FILENO) == 1),
          total_(total)
    {
    }

    // Lines on a terminal that shows the progress line too go below it,
    // not into it.
    void BeforeLines()
    {
        if (sharesScreen_) {
            BeforeMessages();
        }
    }

    void BeforeMessages()
    {
        if (shown_ && drawn_) {
            std::fputs("\r\033[K", stderr);
            drawn_ = false;
        }
    }
    void Update(std::size_t done, std::size_t refused, bool last)
    {
        if (!shown_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!last && drawn_ && now - lastDrawn_ < progressInterval) {
            return;
        }
        std::fprintf(stderr, "\r\033[K%zu/%zu files, %zu refused", done, total_, refused);
        if (last) {
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
        drawn_ = !last;
        lastDrawn_ = now;
    }

private:
    bool shown_;
    bool sharesScreen_;
    std::size_t total_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};

// The files' results on their way to stdout, in file order. They wait in a
// ring of `window` places, each file's place being its index modulo the
// ring; a thread takes a file only when its place has been written and emptied.
class ResultRing {
public:
    ResultRing(const SummaryOptions& options, double threshold, const std::vector<std::string>& files,
               const std::vector<std::optional<std::string>>& names, std::size_t window)
        : options_(options), threshold_(threshold), files_(files), names_(names), places_(window)
    {
    }

    // A reading thread's loop: reads files in turn until none is left or
    // the ring is stopped.
    void Work()
    {
        // The threads here share out the files; the pool's threads would
        // only take cores from them.
        const ScopedSlicePolicy alone({.usePool = false});
        const std::size_t total = files_.size();
        const std::size_t window = places_.size();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            placeFreed_.wait(lock, [&] {
                return stopping_ || nextToTake_ >= total || nextToTake_ < nextToWrite_ + window;
            });
            if (stopping_ || nextToTake_ >= total) {
                return;
            }
            const std::size_t index = nextToTake_++;
            lock.unlock();
            FileResult result;
            ReadOne(options_, threshold_, files_[index], names_[index], result);
            result.done = true;
            lock.lock();
            places_[index % window] = std::move(result);
            if (index == nextToWrite_) {
                headReady_.notify_one();
            }
        }
    }

    // The result of the next file to write, once it is read; without reading
    // threads it is read here. Its place is free again after this.
    FileResult TakeNext(bool threadsRead)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        FileResult& place = places_[nextToWrite_ % places_.size()];
        if (!threadsRead) {
            lock.unlock();
            ReadOne(options_, threshold_, files_[nextToWrite_], names_[nextToWrite_], place);
            place.done = true;
            lock.lock();
        }
        headReady_.wait(lock, [&] { return place.done; });
        FileResult result = std::move(place);
        place = FileResult();
        ++nextToWrite_;
        placeFreed_.notify_one();
        return result;
    }


    // The files taken so far by TakeNext. Only the writing thread changes it.
    std::size_t written() const { return nextToWrite_; }

    // No file is taken after this; the reading threads end.
    void Stop()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        placeFreed_.notify_all();
    }

private:
    const SummaryOptions& options_;
    const double threshold_;
    const std::vector<std::string>& files_;
    const std::vector<std::optional<std::string>>& names_;
    std::vector<FileResult> places_;
    std::mutex mutex_;
    std::condition_variable placeFreed_; // the writer emptied a place
    std::condition_variable headReady_;  // the file to write next is read
    std::size_t nextToTake_ = 0;
    std::size_t nextToWrite_ = 0;
    bool stopping_ = false;
};

} // namespace

int RunSummary(const SummaryOptions& options)
{
    // With TZ unset the C library looks at the system's zone file again on
    // every mktime, under the one lock that every thread's time conversions
    // share; naming that same file, before any other thread runs, spares
    // those looks and changes no time.
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
    }
    ::tzset();

    const std::optional<double> threshold = ThresholdOf(options);
    if (!threshold) {
        std::fprintf(stderr, "drovik-report: threshold \"%s\" not accepted\n",
                     RepairTerminalText(*options.threshold).c_str());
        return summaryUsageError;
    }
    if (!SegmentLengthReadable(options)) {
        std::fprintf(stderr, "drovik-report: segment length \"%s\" not accepted\n",
                     RepairTerminalText(*options.segmentLength).c_str());
        return summaryUsageError;
    }

    const Found found = FindFiles(options);
    const std::size_t total = found.files.size();
    std::size_t refused = found.refused;
    SummaryReceiver* const receiver = options.receiver;
    Progress progress(receiver != nullptr ? 0 : total + found.refused, receiver == nullptr);
    const std::string header = NumbersHeader();
    if (receiver != nullptr) {
        for (const auto& [path, text] : found.refusals) {
            receiver->Refused(path, {text});
        }
        receiver->Lines(header);
    } else {
        progress.BeforeMessages();
        std::fputs(found.messages.c_str(), stderr);
        std::fwrite(header.data(), 1, header.size(), stdout);
    }

    const std::size_t threads =
        std::max<std::size_t>(1, std::min<std::size_t>(std::thread::hardware_concurrency(), total));
    const std::vector<std::optional<std::string>> names = ExportNamesOf(found.files);
    ResultRing ring(options, *threshold, found.files, names, threads * waitingResultsPerThread);
    std::vector<std::thread> pool;
    try {
        pool.reserve(threads);
    } catch (const std::bad_alloc&) {
    }
    for (std::size_t i = 0; i < pool.capacity() && i < threads; ++i) {
        std::thread thread;
        if (!StartThread(thread, [&ring] { ring.Work(); })) {
            break;
        }
        pool.push_back(std::move(thread)); // within the room reserved
    }

    bool writeFailed = false;
    std::size_t activities = 0;
    std::size_t withoutActivity = 0;
    // A file's lines and messages in its turn: to the receiver, when there
    // is one, else to stdout and stderr.
    const auto write = [&](const FileResult& result, std::size_t index) {
        activities += static_cast<std::size_t>(result.activities);
        withoutActivity += !result.refused && result.activities == 0 ? 1 : 0;
        if (receiver != nullptr) {
            if (result.refused) {
                receiver->Refused(found.files[index], result.texts);
                ++refused;
            }
            receiver->Lines(result.lines);
            return;
        }
        if (!result.messages.empty()) {
            progress.BeforeMessages();
            std::fputs(result.messages.c_str(), stderr);
        }
        refused += result.refused ? 1 : 0;
        if (!result.lines.empty()) {
            progress.BeforeLines();
            // A terminal's stdout is line-buffered: the lines are out
            // before the progress line is drawn again.
            std::fwrite(result.lines.data(), 1, result.lines.size(), stdout);
        }
        writeFailed = std::ferror(stdout) != 0;
    };
    // Which files run out of memory beside the others depends on timing: a
    // file refused for memory is read again, alone, once the others are
    // done, and only refused if it fails then. Until its turn comes the
    // results after it wait here (lines are small beside their files), so
    // that the lines and messages are in file order on every run.
    std::vector<std::pair<std::size_t, FileResult>> held;
    while (ring.written() < total && !writeFailed) {
        const std::size_t index = ring.written();
        FileResult result = ring.TakeNext(!pool.empty());
        if (!held.empty() || result.outOfMemory) {
            held.emplace_back(index, std::move(result));
        } else {
            write(result, index);
        }
        progress.Update(ring.written() + found.refused, refused, false);
    }
    ring.Stop();
    for (std::thread& thread : pool) {
        thread.join();
    }
    for (auto& [index, result] : held) {
        if (writeFailed) {
            break;
        }
        if (result.outOfMemory) {
            // As the reading threads read: the pool's threads, each with
            // its stack, would take the room the file needs.
            const ScopedSlicePolicy alone({.usePool = false});
            // What the reading threads freed goes back to the system first.
            ::malloc_trim(0);
            result = FileResult();
            ReadOne(options, *threshold, found.files[index], names[index], result);
        }
        write(result, index);
        result = FileResult();
    }
    progress.Update(ring.written() + found.refused, refused, true);
    if (receiver != nullptr) {
        return refused > 0 ? summarySomeRefused : summaryAllRead;
    }
    // The count of the run, on a terminal below the progress line: a route
    // without times, read but holding no activity, counts apart.
    std::fprintf(stderr, "%zu files, %zu activities, %zu refused, %zu without an activity\n",
                 total + found.refused, activities, refused, withoutActivity);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || writeFailed) {
        std::fputs("drovik-report: cannot write the summary to standard output\n", stderr);
        return summarySomeRefused;
    }
    return refused > 0 ? summarySomeRefused : summaryAllRead;
}

} // namespace drovik
