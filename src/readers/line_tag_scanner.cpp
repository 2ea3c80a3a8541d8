#include "readers/line_tag_scanner.h"

#include "model/text.h"

#include <algorithm>
#include <cstring>

namespace drovik {

namespace {

// The stream is read in blocks this large; one read never needs more than
// maxReadLength bytes of it.
constexpr std::size_t streamBlockSize = std::size_t{1} << 20;
static_assert(streamBlockSize > maxReadLength);

constexpr long earliestYear = 1900;
constexpr long latestYear = 3000;

// Only bytes 33 to 126 are printable: blanks, control codes, 127 and every
// byte of 128 or more are trimmed from the ends of a read.
bool IsBlank(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 33 || byte > 126;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MatchesAt(std::string_view line, std::size_t position, std::string_view tag)
{
    for (std::size_t i = 0; i < tag.size(); ++i) {
        if (LowerAscii(line[position + i]) != LowerAscii(tag[i])) {
            return false;
        }
    }
    return true;
}

// The characters from `start` up to but excluding `stop` of a line, as the
// NUL-terminated text the C library reads; empty when `stop` lies before
// `start`. A line holds at most maxLineLength characters, so it fits.
struct ElementText {
    char text[maxLineLength + 1];

    ElementText(std::string_view line, int start, int stop)
    {
        std::size_t length = 0;
        if (start >= 0 && stop > start) {
            length = std::min(static_cast<std::size_t>(stop - start), maxLineLength);
            length = std::min(length, line.size() - std::min(line.size(), std::size_t(start)));
            std::memcpy(text, line.data() + start, length);
        }
        text[length] = '\0';
    }
};

// `start`, the name and ">" written into `buffer`, which has room for them.
std::string_view JoinTagText(char* buffer, std::string_view start, std::string_view name)
{
    std::memcpy(buffer, start.data(), start.size());
    std::memcpy(buffer + start.size(), name.data(), name.size());
    buffer[start.size() + name.size()] = '>';
    return std::string_view(buffer, start.size() + name.size() + 1);
}

bool ReadNumber(const char* text, double& value)
{
    return std::sscanf(text, "%lf", &value) == 1;
}

// Position of the first match of the closing text (its `before` plus one).
int MatchPosition(const TagMatch& match)
{
    return match.before + 1;
}

NumberElement ReadNumberBetween(std::string_view line, const TagMatch& opening,
                                const TagMatch& closing)
{
    NumberElement result;
    result.present = true;
    const ElementText text(line, opening.found ? opening.after : 0, MatchPosition(closing));
    result.valid = ReadNumber(text.text, result.value);
    if (!result.valid) {
        result.value = 0;
    }
    return result;
}

std::optional<CalendarTime> ParseTimeCString(const char* text)
{
    long year = 0;
    long month = 0;
    long day = 0;
    long hour = 0;
    long minute = 0;
    long second = 0;
    if (std::sscanf(text, "%ld-%ld-%ldT%ld:%ld:%ldZ", &year, &month, &day, &hour, &minute,
                    &second) != 6) {
        return std::nullopt;
    }
    // February always allows 29: no leap-year rule is applied.
    static constexpr long monthLengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < earliestYear || year > latestYear || month < 1 || month > 12 || day < 1
        || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59 || day > monthLengths[month - 1]) {
        return std::nullopt;
    }
    CalendarTime time;
    time.second = static_cast<std::int32_t>(second);
    time.minute = static_cast<std::int32_t>(minute);
    time.hour = static_cast<std::int32_t>(hour);
    time.day = static_cast<std::int32_t>(day);
    time.month = static_cast<std::int32_t>(month - 1);
    time.year = static_cast<std::int32_t>(year - earliestYear);
    return time;
}

} // namespace

LineTagScanner::LineTagScanner(std::FILE* stream, ReadMode mode)
    : stream_(stream)
    , mode_(mode)
    , buffer_(streamBlockSize)
{
}

bool LineTagScanner::Refill()
{
    if (atEnd_ || failed_) {
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t wanted = buffer_.size() - end_;
    const std::size_t got = std::fread(buffer_.data() + end_, 1, wanted, stream_);
    end_ += got;
    if (got < wanted) {
        // The bytes read before a failure are still returned, as a reader that
        // took one character at a time would have seen them.
        if (std::ferror(stream_)) {
            failed_ = true;
        } else if (std::feof(stream_)) {
            atEnd_ = true;
        }
    }
    return got > 0;
}

bool LineTagScanner::NextRead(const char*& text, std::size_t& length)
{
    std::size_t scanned = 0;
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const std::size_t limit = std::min(available, maxReadLength);
        std::size_t stop = limit;
        if (mode_ == ReadMode::Line) {
            const void* newline = std::memchr(start + scanned, '\n', limit - scanned);
            if (newline != nullptr) {
                stop = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            }
        } else {
            for (std::size_t i = scanned; i < limit; ++i) {
                if (start[i] == '\n' || start[i] == '>') {
                    stop = i;
                    break;
                }
            }
        }
        if (stop < limit || limit == maxReadLength) {
            length = stop < limit ? stop + 1 : limit;
            text = start;
            begin_ += length;
            return true;
        }
        scanned = limit;
        if (!Refill()) {
            if (failed_) {
                return false;
            }
            // Line mode reads as fgets does: a last line without a line break
            // still counts. Piece mode never sees an unterminated last piece.
            if (mode_ == ReadMode::Line && available > 0) {
                text = start;
                length = available;
                begin_ = end_;
                return true;
            }
            begin_ = end_;
            return false;
        }
    }
}

int LineTagScanner::ReadTrimmedLine(std::string& line, MessageSink& sink)
{
    const char* text = nullptr;
    std::size_t length = 0;
    if (!NextRead(text, length)) {
        if (failed_) {
            sink.ShowMessage("Error reading file");
            return -1;
        }
        return 0;
    }
    // The text of a read is a C string: a NUL byte ends it.
    if (const void* nul = std::memchr(text, '\0', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    }
    std::size_t end = length;
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    std::size_t start = 0;
    while (start < end && IsBlank(text[start])) {
        ++start;
    }
    line.assign(text + start, std::min(end - start, maxLineLength));
    return 1;
}

TagMatch FindTag(std::string_view line, std::string_view tag)
{
    TagMatch match;
    if (tag.empty()) {
        return match;
    }
    if (line.size() >= tag.size()) {
        const std::size_t lastStart = line.size() - tag.size();
        const char first = LowerAscii(tag.front());
        // A tag text that begins with a non-letter ('<' for all but one) is
        // looked for by jumping from one occurrence of that byte to the next.
        const bool jump = !(first >= 'a' && first <= 'z');
        std::size_t position = 0;
        while (position <= lastStart) {
            if (jump) {
                const void* hit =
                    std::memchr(line.data() + position, first, lastStart - position + 1);
                if (hit == nullptr) {
                    break;
                }
                position = static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
            } else if (LowerAscii(line[position]) != first) {
                ++position;
                continue;
            }
            if (MatchesAt(line, position, tag)) {
                match.found = true;
                match.before = static_cast<int>(position) - 1;
                match.after = static_cast<int>(position + tag.size());
                return match;
            }
            ++position;
        }
    }
    // Writers that put each attribute on a line of its own leave "<gpx" alone
    // at the end of its line, and the blank after it was the line break.
    if (tag.back() == ' ') {
        const std::string_view name = tag.substr(0, tag.size() - 1);
        if (!name.empty() && line.size() >= name.size()
            && MatchesAt(line, line.size() - name.size(), name)) {
            match.found = true;
            match.before = static_cast<int>(line.size() - name.size()) - 1;
            match.after = static_cast<int>(line.size());
        }
    }
    return match;
}

bool ReadNameElement(std::string_view line, std::string& name)
{
    const TagMatch closing = FindTag(line, "</name>");
    if (!closing.found) {
        return false;
    }
    const TagMatch opening = FindTag(line, "<name>");
    const ElementText text(line, opening.found ? opening.after : 0, MatchPosition(closing));
    name = text.text;
    return true;
}

NumberElement ReadElevationElement(std::string_view line)
{
    const TagMatch closing = FindTag(line, "</ele>");
    if (!closing.found) {
        return {};
    }
    return ReadNumberBetween(line, FindTag(line, "<ele>"), closing);
}

TimeElement ReadTimeElement(std::string_view line)
{
    TimeElement result;
    const TagMatch closing = FindTag(line, "</time>");
    if (!closing.found) {
        return result;
    }
    result.present = true;
    const TagMatch opening = FindTag(line, "<time>");
    const ElementText text(line, opening.found ? opening.after : 0, MatchPosition(closing));
    if (const std::optional<CalendarTime> time = ParseTimeCString(text.text)) {
        result.valid = true;
        result.time = *time;
    }
    return result;
}

NumberElement ReadBoundedNumber(std::string_view line, std::string_view elementName,
                                double minimum, double maximum)
{
    // No line is long enough to hold a longer opening tag.
    if (elementName.size() + 2 > maxLineLength) {
        return {};
    }
    // The tag texts are built on the stack: this runs for several elements of
    // every line of a TCX file.
    char openingBuffer[maxLineLength + 8];
    char closingBuffer[maxLineLength + 8];
    const std::string_view openingText = JoinTagText(openingBuffer, "<", elementName);
    const std::string_view closingText = JoinTagText(closingBuffer, "</", elementName);
    const TagMatch opening = FindTag(line, openingText);
    if (!opening.found) {
        return {};
    }
    const TagMatch closing = FindTag(line, closingText);
    if (!closing.found) {
        return {true, false, 0};
    }
    NumberElement result = ReadNumberBetween(line, opening, closing);
    // Written so that a NaN is out of bounds too.
    if (result.valid && !(minimum <= result.value && result.value <= maximum)) {
        result.valid = false;
        result.value = 0;
    }
    return result;
}

NumberElement ReadAltitudeElement(std::string_view line)
{
    // The schema spells it Meters; some writers spell it Metres.
    TagMatch opening = FindTag(line, "<AltitudeMeters>");
    std::string_view closingText = "</AltitudeMeters>";
    if (!opening.found) {
        opening = FindTag(line, "<AltitudeMetres>");
        closingText = "</AltitudeMetres>";
        if (!opening.found) {
            return {};
        }
    }
    const TagMatch closing = FindTag(line, closingText);
    if (!closing.found) {
        return {true, false, 0};
    }
    return ReadNumberBetween(line, opening, closing);
}

std::optional<Coordinates> ReadTrackPointAttributes(std::string_view line)
{
    const TagMatch opening = FindTag(line, "<trkpt ");
    const TagMatch closing = FindTag(line, ">");
    if (!opening.found || !closing.found) {
        return std::nullopt;
    }
    const ElementText text(line, opening.after, MatchPosition(closing));
    Coordinates result;
    if (std::sscanf(text.text, "lat=\"%lf\" lon=\"%lf\"", &result.latitude, &result.longitude)
        == 2) {
        return result;
    }
    if (std::sscanf(text.text, "lon=\"%lf\" lat=\"%lf\"", &result.longitude, &result.latitude)
        == 2) {
        return result;
    }
    return std::nullopt;
}

std::optional<CalendarTime> ReadLapStartTime(std::string_view line)
{
    const TagMatch opening = FindTag(line, "StartTime=\"");
    if (!opening.found) {
        return std::nullopt;
    }
    const std::size_t quote = line.find('"', static_cast<std::size_t>(opening.after));
    if (quote == std::string_view::npos) {
        return std::nullopt;
    }
    const ElementText text(line, opening.after, static_cast<int>(quote));
    return ParseTimeCString(text.text);
}

std::optional<CalendarTime> ParseTimeText(std::string_view text)
{
    if (text.size() <= maxLineLength) {
        char copy[maxLineLength + 1];
        if (!text.empty()) {
            std::memcpy(copy, text.data(), text.size());
        }
        copy[text.size()] = '\0';
        return ParseTimeCString(copy);
    }
    return ParseTimeCString(std::string(text).c_str());
}

void ReportItemError(MessageSink& sink, std::string_view message, int item)
{
    sink.ShowMessage(PrintC("ERROR:- item %d - %.*s", item, static_cast<int>(message.size()),
                            message.data()));
}

} // namespace drovik
