#include "readers/line_tag_scanner.h"

#include "model/text.h"
#include "readers/scan_fields.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    return ScanNumber(text, value);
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
    long fields[6] = {};
    if (!ScanTimeFields(text, fields)) {
        return std::nullopt;
    }
    const auto [year, month, day, hour, minute, second] = fields;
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

// Bytes of buffer for reading at most `limit` bytes of the stream. A short
// range or a small file needs no more than one read's worth: a file that
// grows while it is read is still read whole, only in smaller blocks.
std::size_t BufferBytes(std::FILE* stream, std::uint64_t limit)
{
    struct stat status {};
    if (::fstat(::fileno(stream), &status) == 0 && S_ISREG(status.st_mode)) {
        const long position = std::ftell(stream);
        const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
        const std::uint64_t done = position > 0 ? static_cast<std::uint64_t>(position) : 0;
        limit = std::min(limit, size > done ? size - done + 1 : 1);
    }
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(limit, maxReadLength + 1, streamBlockSize));
}

} // namespace

LineTagScanner::LineTagScanner(std::FILE* stream, ReadMode mode)
    : LineTagScanner(stream, mode, ~std::uint64_t{0})
{
}

LineTagScanner::LineTagScanner(std::FILE* stream, ReadMode mode, std::uint64_t limit)
    : stream_(stream)
    , mode_(mode)
    , buffer_(BufferBytes(stream, limit))
    , data_(buffer_.data())
    , limit_(limit)
{
}

LineTagScanner::LineTagScanner(std::string_view bytes, ReadMode mode)
    : stream_(nullptr)
    , mode_(mode)
    , data_(bytes.data())
    , end_(bytes.size())
    , atEnd_(true)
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
    const std::size_t room = buffer_.size() - end_;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, limit_));
    if (wanted == 0) {
        atEnd_ = true;
        return false;
    }
    const std::size_t got = std::fread(buffer_.data() + end_, 1, wanted, stream_);
    end_ += got;
    limit_ -= got;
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

namespace {

constexpr std::size_t noNul = static_cast<std::size_t>(-1);

// The position of the first line break (or, for pieces, '>') from `from` up
// to `limit`, or `limit` when there is none; `nul` gets the position of the
// first NUL byte before it unless it holds one already.
std::size_t FindReadEnd(const char* data, std::size_t from, std::size_t limit, bool pieces,
                        std::size_t& nul)
{
    std::size_t i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a read is some twenty bytes long in a GPX file.
    const __m128i lineBreak = _mm_set1_epi8('\n');
    const __m128i pieceEnd = _mm_set1_epi8(pieces ? '>' : '\n');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= limit; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lineBreak), _mm_cmpeq_epi8(bytes, pieceEnd))));
        auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        if (ends != 0) {
            const auto first = static_cast<unsigned>(__builtin_ctz(ends));
            nuls &= (1u << first) - 1;
            if (nuls != 0 && nul == noNul) {
                nul = i + static_cast<unsigned>(__builtin_ctz(nuls));
            }
            return i + first;
        }
        if (nuls != 0 && nul == noNul) {
            nul = i + static_cast<unsigned>(__builtin_ctz(nuls));
        }
    }
#endif
    for (; i < limit; ++i) {
        const char c = data[i];
        if (c == '\n' || (pieces && c == '>')) {
            return i;
        }
        if (c == '\0' && nul == noNul) {
            nul = i;
        }
    }
    return limit;
}

} // namespace

bool LineTagScanner::NextRead(const char*& text, std::size_t& length, std::size_t& textLength)
{
    std::size_t scanned = 0;
    std::size_t nul = noNul;
    for (;;) {
        const char* start = data_ + begin_;
        const std::size_t available = end_ - begin_;
        const std::size_t limit = std::min(available, maxReadLength);
        const std::size_t stop =
            FindReadEnd(start, scanned, limit, mode_ == ReadMode::Piece, nul);
        if (stop < limit || limit == maxReadLength) {
            length = stop < limit ? stop + 1 : limit;
            text = start;
            textLength = std::min(length, nul);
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
                textLength = std::min(length, nul);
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
    std::string_view view;
    const int read = ReadTrimmedLine(view, sink);
    if (read == 1) {
        line.assign(view);
    }
    return read;
}

int LineTagScanner::ReadTrimmedLine(std::string_view& line, MessageSink& sink)
{
    if (end_ - begin_ >= 16) {
        std::size_t length = 0;
        if (ShortTrimmedRead(data_ + begin_, end_ - begin_, mode_, line, length)) {
            begin_ += length;
            return 1;
        }
    }
    const char* text = nullptr;
    std::size_t readLength = 0;
    // The text of a read is a C string: a NUL byte ends it.
    std::size_t length = 0;
    if (!NextRead(text, readLength, length)) {
        if (failed_) {
            sink.ShowMessage("Error reading file");
            return -1;
        }
        return 0;
    }
    std::size_t end = length;
    while (end > 0 && IsBlank(text[end - 1])) {
        --end;
    }
    std::size_t start = 0;
    while (start < end && IsBlank(text[start])) {
        ++start;
    }
    line = std::string_view(text + start, std::min(end - start, maxLineLength));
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

namespace {

constexpr std::size_t wordBytes = 8;

// Up to eight bytes of `text` from `position`, letter case folded, the first
// in the lowest byte; bytes past the text are 0.
std::uint64_t FoldedWord(std::string_view text, std::size_t position)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    unsigned char bytes[wordBytes] = {};
    const std::size_t available = text.size() - position;
    if (available >= wordBytes) {
        std::memcpy(bytes, text.data() + position, wordBytes);
    } else {
        for (std::size_t i = 0; i < available; ++i) {
            bytes[i] = static_cast<unsigned char>(text[position + i]);
        }
    }
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, wordBytes);
    } else {
        for (std::size_t i = 0; i < wordBytes; ++i) {
            word |= std::uint64_t{bytes[i]} << (8 * i);
        }
    }
    // All eight bytes at once: a byte from 'A' to 'Z' (high bit clear) gets
    // the 0x20 bit of its small letter.
    const std::uint64_t low = word & ~highBits;
    const std::uint64_t atLeastA = low + (0x80 - 'A') * ones;
    const std::uint64_t aboveZ = low + (0x80 - 'Z' - 1) * ones;
    const std::uint64_t capitals = atLeastA & ~aboveZ & ~word & highBits;
    return word | (capitals >> 2);
}

} // namespace

void LineTags::Reset(std::string_view line)
{
    line_ = line;
    count_ = 0;
    indexed_ = line.size() <= maxLineLength;
    if (!indexed_) {
        return;
    }
    summary_ = 0;
    const char* data = line_.data();
    const std::size_t size = line_.size();
    const auto take = [&](std::size_t position) {
        const std::uint64_t word = FoldedWord(line_, position);
        positions_[count_] = static_cast<std::uint8_t>(position);
        words_[count_] = word;
        summary_ |= TagText::SummaryBit(word & 0xFFFFFF);
        ++count_;
    };
    std::size_t position = 0;
#if defined(__SSE2__)
    const __m128i opening = _mm_set1_epi8('<');
    for (; position + 16 <= size; position += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + position));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, opening)));
        while (hits != 0) {
            take(position + static_cast<unsigned>(__builtin_ctz(hits)));
            hits &= hits - 1;
        }
    }
#endif
    for (; position < size; ++position) {
        if (data[position] == '<') {
            take(position);
        }
    }
}

bool LineTags::MatchesRest(std::size_t index, const TagText& tag) const
{
    // Eight bytes at a time; the caller has made sure the whole tag text
    // fits in the line from this position.
    const std::size_t start = positions_[index];
    for (std::size_t offset = wordBytes; offset < tag.text.size(); offset += wordBytes) {
        const std::size_t count = std::min(wordBytes, tag.text.size() - offset);
        const std::uint64_t mask =
            count == wordBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
        if ((FoldedWord(line_, start + offset) & mask) != FoldedWord(tag.text, offset)) {
            return false;
        }
    }
    return true;
}

TagMatch LineTags::FindNameAtEnd(std::string_view tag) const
{
    TagMatch match;
    const std::string_view name = tag.substr(0, tag.size() - 1);
    if (!name.empty() && line_.size() >= name.size()
        && MatchesAt(line_, line_.size() - name.size(), name)) {
        match.found = true;
        match.before = static_cast<int>(line_.size() - name.size()) - 1;
        match.after = static_cast<int>(line_.size());
    }
    return match;
}

bool ReadNameElement(std::string_view line, std::string& name)
{
    return ReadNameElement(LineTags(line), name);
}

bool ReadNameElement(const LineTags& tags, std::string& name)
{
    const TagMatch closing = tags.Find("</name>");
    if (!closing.found) {
        return false;
    }
    const TagMatch opening = tags.Find("<name>");
    const ElementText text(tags.line(), opening.found ? opening.after : 0, MatchPosition(closing));
    name = text.text;
    return true;
}

NumberElement ReadElevationElement(std::string_view line)
{
    return ReadElevationElement(LineTags(line));
}

NumberElement ReadElevationElement(const LineTags& tags)
{
    const TagMatch closing = tags.Find("</ele>");
    if (!closing.found) {
        return {};
    }
    return ReadNumberBetween(tags.line(), tags.Find("<ele>"), closing);
}

TimeElement ReadTimeElement(std::string_view line)
{
    return ReadTimeElement(LineTags(line));
}

TimeElement ReadTimeElement(const LineTags& tags)
{
    TimeElement result;
    const TagMatch closing = tags.Find("</time>");
    if (!closing.found) {
        return result;
    }
    result.present = true;
    const TagMatch opening = tags.Find("<time>");
    const ElementText text(tags.line(), opening.found ? opening.after : 0, MatchPosition(closing));
    if (const std::optional<CalendarTime> time = ParseTimeCString(text.text)) {
        result.valid = true;
        result.time = *time;
    }
    return result;
}

NumberElement ReadBoundedNumber(std::string_view line, std::string_view elementName,
                                double minimum, double maximum)
{
    return ReadBoundedNumber(LineTags(line), elementName, minimum, maximum);
}

NumberElement ReadBoundedNumber(const LineTags& tags, std::string_view elementName,
                                double minimum, double maximum)
{
    // No line is long enough to hold a longer opening tag.
    if (elementName.size() + 2 > maxLineLength) {
        return {};
    }
    char openingBuffer[maxLineLength + 8];
    char closingBuffer[maxLineLength + 8];
    return ReadBoundedNumber(tags, TagText::Runtime(JoinTagText(openingBuffer, "<", elementName)),
                             TagText::Runtime(JoinTagText(closingBuffer, "</", elementName)),
                             minimum, maximum);
}

NumberElement ReadBoundedNumber(const LineTags& tags, const TagText& openingText,
                                const TagText& closingText, double minimum, double maximum)
{
    const TagMatch opening = tags.Find(openingText);
    if (!opening.found) {
        return {};
    }
    const TagMatch closing = tags.Find(closingText);
    if (!closing.found) {
        return {true, false, 0};
    }
    NumberElement result = ReadNumberBetween(tags.line(), opening, closing);
    // Written so that a NaN is out of bounds too.
    if (result.valid && !(minimum <= result.value && result.value <= maximum)) {
        result.valid = false;
        result.value = 0;
    }
    return result;
}

double ReadChannelText(std::string_view text)
{
    // Devices write a channel as a few plain digits, which read as the same
    // whole number whatever reads them: no copy, no parser.
    constexpr std::size_t longestQuickChannel = 9;
    if (!text.empty() && text.size() <= longestQuickChannel) {
        std::uint32_t digits = 0;
        std::size_t i = 0;
        for (; i < text.size(); ++i) {
            const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
            if (digit > 9) {
                break;
            }
            digits = digits * 10 + digit;
        }
        if (i == text.size()) {
            return static_cast<double>(digits);
        }
    }
    char copy[maxLineLength + 1];
    const std::size_t length = std::min(text.size(), maxLineLength);
    std::memcpy(copy, text.data(), length);
    copy[length] = '\0';
    double value = 0;
    return ReadNumber(copy, value) ? value : std::numeric_limits<double>::quiet_NaN();
}

NumberElement ReadAltitudeElement(std::string_view line)
{
    return ReadAltitudeElement(LineTags(line));
}

NumberElement ReadAltitudeElement(const LineTags& tags)
{
    // The schema spells it Meters; some writers spell it Metres.
    TagMatch opening = tags.Find("<AltitudeMeters>");
    TagText closingText = "</AltitudeMeters>";
    if (!opening.found) {
        opening = tags.Find("<AltitudeMetres>");
        closingText = "</AltitudeMetres>";
        if (!opening.found) {
            return {};
        }
    }
    const TagMatch closing = tags.Find(closingText);
    if (!closing.found) {
        return {true, false, 0};
    }
    return ReadNumberBetween(tags.line(), opening, closing);
}

bool OnTheGlobe(const Coordinates& position)
{
    // Written so that NaN fails every comparison and with it the test.
    return -90 <= position.latitude && position.latitude <= 90 && -180 <= position.longitude
        && position.longitude <= 180;
}

std::optional<Coordinates> ReadTrackPointAttributes(std::string_view line)
{
    return ReadTrackPointAttributes(LineTags(line));
}

std::optional<Coordinates> ReadTrackPointAttributes(const LineTags& tags)
{
    const TagMatch opening = tags.Find("<trkpt ");
    const TagMatch closing = FindTag(tags.line(), ">");
    if (!opening.found || !closing.found) {
        return std::nullopt;
    }
    const ElementText text(tags.line(), opening.after, MatchPosition(closing));
    Coordinates result;
    if (!ScanAttributePair(text.text, "lat", "lon", result.latitude, result.longitude)
        && !ScanAttributePair(text.text, "lon", "lat", result.longitude, result.latitude)) {
        return std::nullopt;
    }
    // A position off the globe (nan and inf read as numbers) is as unusable
    // as one that does not read, as TCX bounds its degrees.
    if (!OnTheGlobe(result)) {
        return std::nullopt;
    }
    return result;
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
