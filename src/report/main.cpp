// drovik-report: the statistics table of one activity file on standard
// output, worked out exactly as the window would show it.

#include "model/message_sink.h"
#include "model/text.h"
#include "model/window_state.h"
#include "presentation/entry.h"
#include "presentation/list_export.h"
#include "presentation/load_pipeline.h"
#include "presentation/numbers_export.h"
#include "presentation/statistics_table.h"
#include "presentation/table_export.h"
#include "readers/archive_path.h"
#include "readers/formats.h"
#include "readers/zip_archive.h"
#include "report/summary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace drovik;

// Turns the command line into a ReportOptions, then either hands it to RunSummary or loads one
// file into a WindowState and a TableView and writes the report from those two. The parsing
// functions print nothing: they return the text of a usage error, or an empty optional when all
// went well, and Run prints it. Run's order matters: help is answered before a file is asked for,
// the settings are in place before the load, and the activity and entries are applied before the
// first byte is written. stdout gets the report or the help text alone, and messages go to stderr.
constexpr int exitShown = 0;
constexpr int exitNotLoaded = 1;
constexpr int exitUsage = 2;

constexpr std::size_t usageWidth = 79;
// The lines typed by hand in UsageText start their descriptions in this same column, so a change
// here has to be made there too.
constexpr std::size_t usageDescriptionColumn = 27;

// One option of the usage text: its name, then its description wrapped word
// by word within the text's width, under the column of descriptions.
std::string OptionUsage(std::string_view option, std::string_view description)
{
    // Two spaces and the option have to fit in the 27 characters, because resize pads a shorter
    // text but cuts a longer one. "--summary" makes 11 characters, so 16 spaces follow it.
    std::string text = "  " + std::string(option);
    text.resize(usageDescriptionColumn, ' ');
    // Index in `text` where the current line begins, so that text.size() - lineStart is the width
    // used so far. The first line starts at the option, later ones at their indentation, and
    // lineEmpty tells whether a word of the description stands on the line yet.
    std::size_t lineStart = 0;
    bool lineEmpty = true;
    std::size_t at = 0;
    while (at < description.size()) {
        std::size_t end = description.find(' ', at);
        if (end == std::string_view::npos) {
            end = description.size();
        }
        const std::string_view word = description.substr(at, end - at);
        // The 1 counts the space that goes before the word. On a line of 70 characters a word of 8
        // still fits (79), while one of 9 would make 80 and starts a new line. A word too long for
        // any line is written on a line of its own, since an empty line is not broken again.
        if (!lineEmpty && text.size() - lineStart + 1 + word.size() > usageWidth) {
            text += '\n';
            lineStart = text.size();
            text.append(usageDescriptionColumn, ' ');
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
        }
        text += word;
        lineEmpty = false;
        // Steps over the space. After the last word this is one past the size, which ends the
        // loop.
        at = end + 1;
    }
    return text + '\n';
}

// An option too long for the column of descriptions, on a line of its own.
std::string LongOptionUsage(std::string_view option, std::string_view description)
{
    return "  " + std::string(option) + "\n" + OptionUsage("", description);
}

// The figure columns' names, "hr, maxhr, ..., points", and their numbers
// columns', from the tables of channels and columns.
std::string FigureNamesText()
{
    std::string text;
    for (const char* name : figureColumnNames) {
        text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text;
}

std::string FigureNumbersText()
{
    std::string text;
    for (const FigureColumn column : allFigureColumns) {
        text += (text.empty() ? "" : ", ") + std::string(FigureNumbersColumn(column).name);
    }
    return text;
}

// The channels' profile names in lower case, then "ascent and descent": the
// figures a lap may carry.
std::string ChannelFiguresText()
{
    std::string text;
    for (const ChannelInfo& info : channelTable) {
        std::string name = info.profileName;
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
        text += (text.empty() ? "" : ", ") + name;
    }
    return text + ", ascent and descent";
}

// The texts that name the formats are made from the table of formats, so
// that they name every format the report reads.
std::string UsageText()
{
    return "Usage: drovik-report [--miles|--km] [--speed|--pace] [--decimals N]\n"
           "                     [--threshold TEXT] [--segment-length TEXT]\n"
           "                     [--activity N] [--stops [--minimum-stop TEXT]|--best-efforts]\n"
           "                     [--columns standard|all|LIST]\n"
           "                     [--lap-figures device|points]\n"
           "                     [--time-zone activity|computer|ZONE]\n"
           "                     [--format text|csv|json|numbers] [--verbose]\n"
           "                     [--member NAME] FILE\n"
           "       drovik-report --summary [--recursive] [--rows] [--miles|--km]\n"
           "                     [--speed|--pace] [--threshold TEXT] [--segment-length TEXT]\n"
           "                     [--time-zone activity|computer|ZONE] [--verbose] PATH...\n"
           "\n"
           "Prints the statistics table of a " +
           LabelsText(" or ") +
           " activity file.\n"
           "A gzipped FILE (.gz) reads as the file it holds; a .zip FILE gives the\n"
           "activity file inside it (one zip deep), or ARCHIVE.zip/MEMBER names one.\n"
           "\n"
           "  --miles, --km            distances in miles (default) or kilometres\n"
           "  --speed, --pace          speeds, or paces (default)\n"
           "  --decimals N             decimals of distances and speeds, 0 to 6 (default 2)\n"
           "  --threshold TEXT         moving threshold as typed into the window, in the\n"
           "                           units chosen: a speed such as 12.5 or 12,5, a pace\n"
           "                           such as 7' 30\" or 7:30, or Stationary (default 1 mph)\n"
           "  --segment-length TEXT    equal-distance segments of this length in the\n"
           "                           distance unit chosen (1.5 or 1,5), or ORIGINAL\n"
           "  --activity N             the activity to show, from 1 (default 1)\n"
           "  --member NAME            the activity file NAME inside a .zip FILE (its\n"
           "                           path there); needed when the archive holds more\n"
           "                           than one\n"
           "  --stops                  the stops of the activity (runs of stopped legs and\n"
           "                           pauses between segments) instead of the table\n"
           "  --minimum-stop TEXT      the shortest stop listed, in seconds or m:ss\n"
           "                           (default 10)\n"
           "  --best-efforts           the fastest stretch of each standard distance from\n"
           "                           400 m to 100 km instead of the table\n"
           + LongOptionUsage("--columns standard|all|LIST",
                             "the table's columns: standard, the ten of the window (default); all, those "
                             "and the figures the activity has of " + FigureNamesText() +
                                 "; or the ten and the LIST of those names, comma-separated, in its order") +
           LongOptionUsage("--lap-figures device|points",
                           ChannelFiguresText() + " of the file's laps and of the complete activity: those the "
                                                  "device wrote, the points' where it wrote none (default); or "
                                                  "the points' for every row") +
           "  --time-zone activity|computer|ZONE\n"
           "                           the zone of times of day and dates: activity, the\n"
           "                           zone the device recorded (FIT), else the\n"
           "                           computer's (default); computer, the computer's\n"
           "                           for every file; or a zone name such as\n"
           "                           Europe/Paris\n" +
           LongOptionUsage("--format text|csv|json|numbers",
                           "the form of the report (default text); numbers is CSV of plain figures (seconds, "
                           "metres, metres per second, degrees, ISO 8601 times); for the table with file, "
                           "activity, row, threshold_kph and segment_m columns, and the figures of --columns "
                           "after them (" + FigureNumbersText() + ")") +
           OptionUsage("--summary", "one numbers line per activity of every " + ExtensionsText(" and ") +
                                        " file of the PATHs (files or folders), in byte order of the "
                                        "paths; files are read in parallel and a refused one is "
                                        "reported on stderr behind its path while the others go on") +
           "  --recursive              with --summary: the folders' subfolders too\n"
           "  --rows                   with --summary: every row of every activity\n"
           "  --verbose                also print the FIT reader's line about each\n"
           "                           activity message on stderr\n"
           "  --help                   print this text\n"
           "\n"
           "Options may also be written --name=value; the last of a repeated option wins.\n"
           "Exit status: 0 shown, 1 file not loaded (with --summary: any file refused),\n"
           "2 usage error.\n"
           "The report is written as it is made: when writing fails part-way (a full\n"
           "disk, memory running out), the status is 1 with a message on stderr, and\n"
           "what reached stdout by then is a cut report.\n";
}

enum class Format { Text, Csv, Json, Numbers };

// What the report prints.
enum class Content { Table, Stops, BestEfforts };

struct ReportOptions {
    // The table's options, as the window keeps them, taken into the state
    // whole (TakeOptions) so that none can be left out; the threshold and
    // minimum stop come as texts below and are entered after the load.
    SavedSettings shown;
    std::optional<std::string> threshold;
    std::optional<std::string> segmentLength;
    std::optional<std::string> minimumStop;
    std::optional<long> activity;
    std::optional<std::string> member; // --member: the activity file of a .zip FILE to read
    Content content = Content::Table;
    Format format = Format::Text;
    FigureColumnChoice columns;
    bool columnsGiven = false;
    bool lapFiguresGiven = false;
    // Filled by CheckCombination from `paths`. It stays empty with --summary and when no path was
    // given.
    std::optional<std::string> file;
    bool help = false;
    bool verbose = false;
    // Tells an explicit "--format text" from the default, so that --summary can refuse the one and
    // accept the other.
    bool formatGiven = false;
    // --summary and its options; its PATHs are `paths`.
    bool summary = false;
    bool recursive = false;
    bool rows = false;
    // Every argument that is neither an option nor an option's value, in the order given.
    std::vector<std::string> paths;
};

// Messages for the user go to stderr, one line each, as the window would show
// them in message boxes; stdout carries the report alone. The FIT reader's
// line about each activity message is noise to a script over many files, so
// it is printed only when asked for.
class StderrSink final : public MessageSink {
public:
    explicit StderrSink(bool verbose) : verbose_(verbose) {}

    // A reader's message can quote the file ("Malformed entry:..."), and
    // stderr is a terminal too: its control characters are replaced.
    void ShowMessage(const std::string& text) override
    {
        std::fprintf(stderr, "%s\n", RepairTerminalText(text).c_str());
    }
    void ShowInformation(const std::string& text) override
    {
        if (verbose_) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }

private:
    bool verbose_;
};

// The report goes to stdout as the export writes it; a failed write shows in
// the stream's error flag, checked at the end.
class StdoutOutput final : public ExportOutput {
public:
    // Passes the length on, because a string_view need not end in a null character.
    void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
};

// Usage errors quote what was typed, file names among them: control bytes
// are replaced, as in every message on stderr, which may be a terminal.
void Warn(const std::string& text)
{
    std::fprintf(stderr, "drovik-report: %s\n", RepairTerminalText(text).c_str());
}

// Returns the status as well, so that Run can report and leave in one statement.
int UsageError(const std::string& text)
{
    Warn(text);
    std::fputs("Try 'drovik-report --help' for more information.\n", stderr);
    return exitUsage;
}

// A whole number written with digits only, an optional sign first.
std::optional<long> ReadWholeNumber(const std::string& text)
{
    // strtol would skip leading blanks by itself, so " 5" has to be refused before the call.
    if (text.empty() || text.front() == ' ' || text.front() == '\t') {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtol sets errno when the number overflows but does not clear it, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The three tests catch a text without a number ("-"), one with something after the number
    // ("12x"), and one too large or too small for a long.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}

// The figure columns of a --columns value: "standard", "all" or a list of
// column names; nothing when it is one, else the text of the usage error.
std::optional<std::string> ReadColumns(const std::string& value, FigureColumnChoice& choice)
{
    // Starts afresh so that a repeated option replaces the earlier one: "--columns hr --columns
    // power" lists power alone, and naming hr in both is not taken for a duplicate.
    choice = FigureColumnChoice();
    if (value == "standard") {
        return std::nullopt;
    }
    if (value == "all") {
        // Only a flag is set, because which figures the activity has is not known before the file
        // is loaded.
        choice.available = true;
        return std::nullopt;
    }
    std::string names;
    for (const char* name : figureColumnNames) {
        names += names.empty() ? "" : ",";
        names += name;
    }
    const std::string usage = "--columns takes standard, all or a comma-separated list of " + names;
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = value.find(',', at);
        // An empty value, or a comma at the start, at the end or next to another, gives an empty
        // name here. So "hr," takes hr, then looks up "" and ends in the usage error.
        const std::string name = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const auto* found = std::find_if(figureColumnNames.begin(), figureColumnNames.end(),
                                         [&](const char* known) { return name == known; });
        if (found == figureColumnNames.end()) {
            return usage + ", not '" + value + "'";
        }
        // The position in figureColumnNames becomes the enumerator, so the names and FigureColumn
        // have to keep the same order.
        const auto column = static_cast<FigureColumn>(found - figureColumnNames.begin());
        // The list keeps the order typed, and each column may stand in it once: "hr,power,hr" is
        // refused at its third name.
        if (std::find(choice.listed.begin(), choice.listed.end(), column) != choice.listed.end()) {
            return "--columns names '" + name + "' twice";
        }
        choice.listed.push_back(column);
        if (comma == std::string::npos) {
            return std::nullopt;
        }
        at = comma + 1;
    }
}

// The options that only go with --summary, or only without it; the one
// FILE of the report taken from the paths.
std::optional<std::string> CheckCombination(ReportOptions& options)
{
    if (options.summary) {
        if (options.formatGiven && options.format != Format::Numbers) {
            return "--summary writes numbers only; --format takes no other value with it";
        }
        if (options.activity) {
            return "--summary gives every activity; --activity does not go with it";
        }
        if (options.member) {
            return "--summary reads every member; --member does not go with it";
        }
        if (options.content != Content::Table) {
            return std::string(options.content == Content::Stops ? "--stops" : "--best-efforts") +
                   " does not go with --summary";
        }
        if (options.columnsGiven) {
            return "--columns does not go with --summary";
        }
        if (options.lapFiguresGiven) {
            return "--lap-figures does not go with --summary";
        }
        if (options.paths.empty() && !options.help) {
            return "no PATH given";
        }
        return std::nullopt;
    }
    if (options.recursive || options.rows) {
        return std::string(options.recursive ? "--recursive" : "--rows") + " goes with --summary only";
    }
    if ((options.columnsGiven || options.lapFiguresGiven) && options.content != Content::Table) {
        return std::string(options.columnsGiven ? "--columns" : "--lap-figures") + " goes with the table, not with " +
               (options.content == Content::Stops ? "--stops" : "--best-efforts");
    }
    if (options.paths.size() > 1) {
        return "more than one FILE given";
    }
    if (!options.paths.empty()) {
        options.file = options.paths.front();
    }
    return std::nullopt;
}

// A name added here needs its branch in ApplyFlag too, where whatever is left over counts as
// --help.
bool IsFlag(const std::string& name)
{
    return name == "--miles" || name == "--km" || name == "--speed" || name == "--pace" ||
           name == "--help" || name == "--verbose" || name == "--stops" || name == "--best-efforts" ||
           name == "--summary" || name == "--recursive" || name == "--rows";
}

bool TakesValue(const std::string& name)
{
    return name == "--decimals" || name == "--threshold" || name == "--segment-length" ||
           name == "--activity" || name == "--format" || name == "--minimum-stop" || name == "--columns" ||
           name == "--lap-figures" || name == "--time-zone" || name == "--member";
}

// An option without a value, one for which IsFlag holds.
void ApplyFlag(const std::string& name, ReportOptions& options)
{
    if (name == "--miles") {
        options.shown.useMiles = true;
    } else if (name == "--km") {
        options.shown.useMiles = false;
    } else if (name == "--speed") {
        options.shown.showSpeed = true;
    } else if (name == "--pace") {
        options.shown.showSpeed = false;
    } else if (name == "--verbose") {
        options.verbose = true;
    } else if (name == "--stops") {
        options.content = Content::Stops;
    } else if (name == "--best-efforts") {
        options.content = Content::BestEfforts;
    } else if (name == "--summary") {
        options.summary = true;
    } else if (name == "--recursive") {
        options.recursive = true;
    } else if (name == "--rows") {
        options.rows = true;
    } else {
        options.help = true;
    }
}

// An option with its value, one for which TakesValue holds; nothing when the
// value is taken, else the text of the usage error.
std::optional<std::string> ApplyValue(const std::string& name, const std::string& value,
                                      ReportOptions& options)
{
    options.formatGiven = options.formatGiven || name == "--format";
    if (name == "--decimals") {
        const std::optional<long> decimals = ReadWholeNumber(value);
        if (!decimals || *decimals < 0 || *decimals > 6) {
            return "--decimals takes a number from 0 to 6, not '" + value + "'";
        }
        options.shown.decimalPlaces = static_cast<std::int32_t>(*decimals);
    } else if (name == "--threshold") {
        options.threshold = CutText(value);
    } else if (name == "--segment-length") {
        options.segmentLength = CutText(value);
    } else if (name == "--minimum-stop") {
        options.minimumStop = CutText(value);
    } else if (name == "--columns") {
        if (std::optional<std::string> error = ReadColumns(value, options.columns)) {
            return error;
        }
        options.columnsGiven = true;
    } else if (name == "--lap-figures") {
        if (value == "device") {
            options.shown.lapFigures = LapFigures::Device;
        } else if (value == "points") {
            options.shown.lapFigures = LapFigures::Points;
        } else {
            return "--lap-figures takes device or points, not '" + value + "'";
        }
        options.lapFiguresGiven = true;
    } else if (name == "--time-zone") {
        if (!ReadTimeZoneChoice(value, options.shown.timeZone)) {
            return "--time-zone takes activity, computer or the name of a zone such as Europe/Paris, not '" +
                   value + "'";
        }
    } else if (name == "--member") {
        options.member = value;
    } else if (name == "--activity") {
        const std::optional<long> activity = ReadWholeNumber(value);
        if (!activity) {
            return "--activity takes a whole number, not '" + value + "'";
        }
        options.activity = *activity;
    } else if (value == "text") {
        options.format = Format::Text;
    } else if (value == "csv") {
        options.format = Format::Csv;
    } else if (value == "json") {
        options.format = Format::Json;
    } else if (value == "numbers") {
        options.format = Format::Numbers;
    } else {
        return "--format takes text, csv, json or numbers, not '" + value + "'";
    }
    return std::nullopt;
}

// Fills `options` from the arguments; nothing when they parse, else the text
// of the usage error.
std::optional<std::string> ParseArguments(int argc, char** argv, ReportOptions& options)
{
    // Set by "--", after which every argument is a path, so that a file whose name begins with a
    // dash can be given.
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An argument of fewer than two characters is a path as well, so "" and "-" are not taken
        // for options.
        if (optionsEnded || argument.size() < 2 || argument.compare(0, 1, "-") != 0) {
            options.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // There are no short options. A single dash followed by anything else is an error, not a
        // file name.
        if (argument.compare(0, 2, "--") != 0) {
            return "unknown option '" + argument + "'";
        }
        const std::size_t equals = argument.find('=');
        // Without an equals sign the count is npos and the whole argument is the name. Otherwise
        // the first sign divides it, so "--threshold=a=b" has the value "a=b".
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            // "--name=" gives an empty value, which is not the same as none: the next argument is
            // then left alone.
            value = argument.substr(equals + 1);
        }

        if (IsFlag(name)) {
            if (value) {
                return "option '" + name + "' takes no value";
            }
            ApplyFlag(name, options);
            continue;
        }
        if (!TakesValue(name)) {
            return "unknown option '" + name + "'";
        }
        if (!value) {
            if (i + 1 >= argc) {
                return "option '" + name + "' needs a value";
            }
            // The next argument is the value whatever it looks like, so "--threshold --km" takes
            // "--km" as the threshold. Moving `i` on keeps the loop from reading it again as an
            // option or a path.
            value = argv[++i];
        }
        if (std::optional<std::string> error = ApplyValue(name, *value, options)) {
            return error;
        }
    }
    // Can be checked only after the loop, as --stops may follow --minimum-stop. This keeps the
    // option away from --summary too, which does not allow --stops.
    if (options.minimumStop && options.content != Content::Stops) {
        return "--minimum-stop goes with --stops only";
    }
    return CheckCombination(options);
}

// --summary: the numbers of every activity of the files under the paths.
int RunSummaryOf(const ReportOptions& options)
{
    SummaryOptions summary;
    summary.paths = options.paths;
    summary.recursive = options.recursive;
    summary.allRows = options.rows;
    summary.useMiles = options.shown.useMiles;
    summary.showSpeed = options.shown.showSpeed;
    summary.threshold = options.threshold;
    summary.segmentLength = options.segmentLength;
    summary.timeZone = options.shown.timeZone;
    summary.showInformation = options.verbose;
    const int status = RunSummary(summary);
    if (status == summaryUsageError) {
        std::fputs("Try 'drovik-report --help' for more information.\n", stderr);
    }
    return status;
}

// Commits the entries of the options as the window's edits would, warning
// about each it does not take.
void ApplyEntries(const ReportOptions& options, WindowState& state, TableView& view)
{
    // An option that was not given makes no call. A refused entry is only warned about: the report
    // is still written, with the setting as it was, and the exit status does not change.
    if (options.threshold &&
        ApplyEntry(state, view, idThreshold, *options.threshold) != EntryResult::Accepted) {
        Warn("threshold \"" + *options.threshold + "\" not accepted; the threshold is unchanged");
    }
    if (options.segmentLength &&
        ApplyEntry(state, view, idSegmentLength, *options.segmentLength) != EntryResult::Accepted) {
        Warn("segment length \"" + *options.segmentLength +
             "\" not accepted; the segments are unchanged");
    }
    if (options.minimumStop &&
        ApplyEntry(state, view, idMinimumStop, *options.minimumStop) != EntryResult::Accepted) {
        // Quotes the control as it stands after the refusal, which is the value the stops are
        // listed with.
        Warn("minimum stop \"" + *options.minimumStop +
             "\" not accepted; it stays " + view.control(idMinimumStop).text);
    }
}

// The table, or the list the options ask for, in their format.
void WriteReport(const ReportOptions& options, const WindowState& state, const TableView& view,
                 ExportOutput& output)
{
    // Text, CSV and JSON are written from the view, the numbers from the state. The numbers also
    // carry the file's path, so `options.file` has to be set, which Run checks before it loads
    // anything.
    if (options.content == Content::Table) {
        switch (options.format) {
        case Format::Text:
            WriteTableText(view, output);
            break;
        case Format::Csv:
            WriteTableCsv(view, output);
            break;
        case Format::Json:
            WriteTableJson(view, output);
            break;
        case Format::Numbers:
            WriteTableNumbers(state, *options.file, output, view.figureColumns);
            break;
        }
        return;
    }
    // The table has returned above, so what is not Stops here is BestEfforts.
    const ListKind kind = options.content == Content::Stops ? ListKind::Stops : ListKind::BestEfforts;
    switch (options.format) {
    case Format::Text:
        WriteListText(view, kind, output);
        break;
    case Format::Csv:
        WriteListCsv(view, kind, output);
        break;
    case Format::Json:
        WriteListJson(view, kind, output);
        break;
    case Format::Numbers:
        WriteListNumbers(state, kind, *options.file, output);
        break;
    }
}

// A .zip FILE names the activity file inside it that is read: the one of
// --member, or the only one it holds. Sets options.file to the member's
// path ("export.zip/activities/123.fit"); else the exit status.
std::optional<int> ChooseMember(ReportOptions& options)
{
    const std::string archive = *options.file;
    if (options.member) {
        options.file = archive + "/" + *options.member;
        return std::nullopt;
    }
    std::vector<ArchiveEntry> entries;
    std::string refusal;
    if (!ListArchiveActivities(archive, entries, refusal)) {
        Warn(archive + ": " + refusal);
        return exitNotLoaded;
    }
    if (entries.empty()) {
        Warn(archive + ": the archive holds no " + ExtensionsText(" or ") + " file");
        return exitNotLoaded;
    }
    if (entries.size() > 1) {
        constexpr std::size_t namesShown = 3;
        std::string names;
        for (std::size_t i = 0; i < entries.size() && i < namesShown; ++i) {
            names += (i > 0 ? ", " : "") + entries[i].name;
        }
        if (entries.size() > namesShown) {
            names += ", ...";
        }
        return UsageError(PrintC("'%s' holds %zu activity files (%s): use --summary, or --member NAME to read one",
                                 archive.c_str(), entries.size(), names.c_str()));
    }
    options.file = archive + "/" + entries.front().name;
    return std::nullopt;
}

int Run(int argc, char** argv)
{
    ReportOptions options;
    if (const std::optional<std::string> error = ParseArguments(argc, argv, options)) {
        return UsageError(*error);
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? exitShown : exitNotLoaded;
    }
    if (options.summary) {
        return RunSummaryOf(options);
    }
    if (!options.file) {
        return UsageError("no FILE given");
    }
    if (options.member && !HasZipSuffix(*options.file)) {
        return UsageError("--member goes with a .zip FILE");
    }
    if (HasZipSuffix(*options.file)) {
        if (const std::optional<int> status = ChooseMember(options)) {
            return *status;
        }
    }
    if (!HasActivityFileExtension(*options.file)) {
        return UsageError("'" + *options.file + "' is not a " + ExtensionsText(" or ") + " file");
    }

    WindowState state;
    TakeOptions(state, options.shown);
    TableView view;
    view.withLists = options.content != Content::Table;
    view.figureChoice = options.columns;
    StderrSink sink(options.verbose);
    const LoadOutcome outcome = LoadActivityFile(state, view, *options.file, sink);
    if (outcome != LoadOutcome::Loaded) {
        return exitNotLoaded;
    }

    const std::int32_t count = state.loadedFile.activityCount();
    if (options.activity) {
        if (*options.activity < 1 || *options.activity > count) {
            return UsageError(count == 0 ? "the file holds no activity to select"
                                         : PrintC("--activity takes a number from 1 to %d", count));
        }
        state.selectedActivity = static_cast<std::int32_t>(*options.activity - 1);
        RebuildStatisticsTable(state, view);
    }
    ApplyEntries(options, state, view);
    // Loading and each entry above leave the table current: a second rebuild
    // would only work out the same tens of thousands of rows again.
    if (count == 0) {
        Warn("the file holds no activity");
    }
    // A table whose rows did not fit is not a report: nothing goes to stdout.
    if (view.rowsOutOfMemory) {
        sink.ShowMessage(notEnoughMemoryForTableMessage);
        return exitNotLoaded;
    }

    // Written as it is made: 100 m windows over a long ride give tens of
    // thousands of rows, megabytes that need never be held at once.
    StdoutOutput output;
    WriteReport(options, state, view, output);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        Warn("cannot write the report to standard output");
        return exitNotLoaded;
    }
    return exitShown;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Written with fputs from a literal and not through Warn, which would have to build a
        // std::string when memory has just run out.
        std::fputs("drovik-report: out of memory\n", stderr);
        return exitNotLoaded;
    }
}
