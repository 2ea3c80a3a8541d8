#pragma once

// The GPX and TCX readers never parse XML: they read the file as short
// trimmed texts and look for fixed tag texts inside each one.

#include "model/calendar_time.h"
#include "model/channels.h"
#include "model/message_sink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace drovik {

// Piece mode (GPX): a read ends after a newline or after a '>', so every tag
// arrives alone and an element's value in the piece after its opening tag.
// Line mode (TCX): a read ends after a newline only, as fgets reads.
enum class ReadMode { Piece, Line };

// Longest text one read returns (a longer line arrives in several reads).
constexpr std::size_t maxReadLength = 9999;
// Longest text kept of a read after trimming.
constexpr std::size_t maxLineLength = 255;

// A read that ends within the 64 bytes at `at`, of which `available` (at
// least 16) are held: `line` gets its text as ReadTrimmedLine gives it and
// `length` its length, end included. Most reads are that short, and a few
// loads find the end, the first NUL and the printable bytes to keep. False,
// nothing set, for a longer read, and always without SSE2.
[[gnu::always_inline]] inline bool ShortTrimmedRead(const char* at, std::size_t available,
                                                    ReadMode mode, std::string_view& line,
                                                    std::size_t& length)
{
#if defined(__SSE2__)
    const std::size_t blocks = available / 16 < 4 ? available / 16 : 4;
    const __m128i lineBreak = _mm_set1_epi8('\n');
    const __m128i pieceEnd = _mm_set1_epi8(mode == ReadMode::Piece ? '>' : '\n');
    const __m128i zero = _mm_setzero_si128();
    const __m128i space = _mm_set1_epi8(32);
    const __m128i del = _mm_set1_epi8(127);
    std::uint64_t ends = 0;
    std::uint64_t nuls = 0;
    std::uint64_t printable = 0;
    for (std::size_t block = 0; block < blocks && ends == 0; ++block) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * block));
        const unsigned shift = 16 * static_cast<unsigned>(block);
        ends |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_or_si128(_mm_cmpeq_epi8(bytes, lineBreak), _mm_cmpeq_epi8(bytes, pieceEnd))))}
            << shift;
        nuls |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)))}
            << shift;
        // Bytes 33 to 126: signed, the bytes from 128 up are negative.
        printable |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(
                         _mm_and_si128(_mm_cmpgt_epi8(bytes, space), _mm_cmplt_epi8(bytes, del))))}
            << shift;
    }
    if (ends == 0) {
        return false;
    }
    length = static_cast<unsigned>(__builtin_ctzll(ends)) + 1;
    std::uint64_t text = length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
    if ((nuls & text) != 0) {
        text = (std::uint64_t{1} << __builtin_ctzll(nuls & text)) - 1;
    }
    printable &= text;
    if (printable == 0) {
        line = std::string_view(at, 0);
    } else {
        const auto first = static_cast<unsigned>(__builtin_ctzll(printable));
        const auto last = 63 - static_cast<unsigned>(__builtin_clzll(printable));
        line = std::string_view(at + first, last + 1 - first);
    }
    return true;
#else
    static_cast<void>(at);
    static_cast<void>(available);
    static_cast<void>(mode);
    static_cast<void>(line);
    static_cast<void>(length);
    return false;
#endif
}

// Reads a stream it does not own through a large buffer of its own, with the
// piece and line rules above.
class LineTagScanner {
public:
    LineTagScanner(std::FILE* stream, ReadMode mode);
    // Reads no more than `limit` bytes of the stream from where it stands, as
    // if the file ended there.
    LineTagScanner(std::FILE* stream, ReadMode mode, std::uint64_t limit);
    // Reads the given bytes, which must outlive it, as a whole file.
    LineTagScanner(std::string_view bytes, ReadMode mode);

    // The next read, with blank bytes (every byte outside 33 to 126) trimmed
    // from both ends and cut to its first 255 characters; a NUL byte ends the
    // text of its read. 1: `line` holds the text (possibly empty); 0: end of
    // file (piece mode drops an unterminated last piece, line mode reads it);
    // -1: the stream failed and "Error reading file" has been shown.
    int ReadTrimmedLine(std::string& line, MessageSink& sink);
    // The same as a view of the scanner's own bytes, valid until the next read.
    int ReadTrimmedLine(std::string_view& line, MessageSink& sink);

    // Makes the next read fail, as for a stream that could not be placed
    // where reading should start.
    void MarkFailed() { failed_ = true; }

    // The bytes held that the next reads would return, which stay until the
    // next read; a reader may read some reads of them itself and Skip them.
    std::string_view Ahead() const { return std::string_view(data_ + begin_, end_ - begin_); }
    // Goes past the first `count` bytes of Ahead(), which must end a read.
    void Skip(std::size_t count) { begin_ += count; }

private:
    // The raw bytes of the next read, or false when no more can be had;
    // `textLength` is the length up to its first NUL byte.
    bool NextRead(const char*& text, std::size_t& length, std::size_t& textLength);
    // Appends bytes of the stream behind the ones not yet returned; false
    // when none could be added.
    bool Refill();

    std::FILE* stream_;
    ReadMode mode_;
    std::vector<char> buffer_;
    const char* data_ = nullptr; // the bytes held: the buffer's or those given
    std::uint64_t limit_ = 0;    // bytes the stream may still give
    std::size_t begin_ = 0;   // first byte not yet returned
    std::size_t end_ = 0;     // end of the bytes held
    bool atEnd_ = false;
    bool failed_ = false;
};

// Where a tag text was found in a line. `before` is the match position minus
// one (-1 at the line's start), `after` the position just after the match.
struct TagMatch {
    bool found = false;
    int before = -1;
    int after = 0;
};

// The first occurrence of `tag` in `line`, letter case ignored. A tag text
// that ends in a blank ("<gpx ") also matches a line that ends with the tag's
// name ("<gpx"), where the line break after it was trimmed away; the match is
// then that of the name.
TagMatch FindTag(std::string_view line, std::string_view tag);

// A tag text with its first eight bytes packed, letter case folded, the
// first in the lowest byte: what LineTags compares in one step. Literals are
// packed when the program is compiled.
class TagText {
public:
    template <std::size_t N>
    consteval TagText(const char (&literal)[N])
        : TagText(std::string_view(literal, N - 1), Packed{})
    {
    }
    // A tag text built while the program runs; its bytes must outlive it.
    static constexpr TagText Runtime(std::string_view text) { return TagText(text, Packed{}); }

    std::string_view text;
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
    // The bit of its second and third bytes in a line's summary (all bits
    // for shorter texts, which the summary cannot rule out).
    std::uint64_t summaryBit = ~std::uint64_t{0};

    // The bit of a folded word's second and third bytes.
    static constexpr std::uint64_t SummaryBit(std::uint64_t foldedWord)
    {
        return std::uint64_t{1} << (((foldedWord >> 8) * 0x9E3779B1u >> 7) & 63);
    }

private:
    struct Packed {};
    constexpr TagText(std::string_view tagText, Packed)
        : text(tagText)
    {
        const std::size_t count = tagText.size() < 8 ? tagText.size() : 8;
        for (std::size_t i = 0; i < count; ++i) {
            char c = tagText[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            word |= std::uint64_t{static_cast<unsigned char>(c)} << (8 * i);
        }
        mask = count == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * count)) - 1;
        if (tagText.size() >= 3) {
            summaryBit = SummaryBit(word & 0xFFFFFF);
        }
    }
};

// One line with the place of every '<' in it and the eight bytes from there,
// letter case folded: a reader looks for a dozen tag texts in every line, and
// this finds each without searching the line again. Find gives exactly what
// FindTag gives. The line's bytes must outlive it.
class LineTags {
public:
    LineTags() = default;
    explicit LineTags(std::string_view line) { Reset(line); }

    void Reset(std::string_view line);
    std::string_view line() const { return line_; }

    // Always inlined: a match returned through memory stalls the reader on
    // every call.
    [[gnu::always_inline]] TagMatch Find(const TagText& tag) const
    {
        const std::size_t size = tag.text.size();
        if (!indexed_ || size == 0 || tag.text.front() != '<') {
            return FindTag(line_, tag.text);
        }
        if (line_.size() >= size && (summary_ & tag.summaryBit) != 0) {
            const std::size_t lastStart = line_.size() - size;
            for (std::size_t i = 0; i < count_ && positions_[i] <= lastStart; ++i) {
                if ((words_[i] & tag.mask) == tag.word && (size <= 8 || MatchesRest(i, tag))) {
                    const int position = positions_[i];
                    return {true, position - 1, position + static_cast<int>(size)};
                }
            }
        }
        // The name of a tag text ending in a blank can only be at the line's
        // end when the last bytes agree.
        if (tag.text.back() == ' ' && size >= 2 && !line_.empty()
            && FoldCase(line_.back()) == FoldCase(tag.text[size - 2])) {
            return FindNameAtEnd(tag.text);
        }
        return {};
    }
    // Find(tag).found, without building the match: readers ask this a dozen
    // times a line.
    bool Has(const TagText& tag) const
    {
        const std::size_t size = tag.text.size();
        if (!indexed_ || size == 0 || tag.text.front() != '<') {
            return FindTag(line_, tag.text).found;
        }
        if (line_.size() >= size && (summary_ & tag.summaryBit) != 0) {
            const std::size_t lastStart = line_.size() - size;
            for (std::size_t i = 0; i < count_ && positions_[i] <= lastStart; ++i) {
                if ((words_[i] & tag.mask) == tag.word && (size <= 8 || MatchesRest(i, tag))) {
                    return true;
                }
            }
        }
        return tag.text.back() == ' ' && size >= 2 && !line_.empty()
            && FoldCase(line_.back()) == FoldCase(tag.text[size - 2])
            && FindNameAtEnd(tag.text).found;
    }

private:
    static char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
    bool MatchesRest(std::size_t index, const TagText& tag) const;
    // FindTag's match of a tag text ending in a blank by its name at the
    // line's end.
    TagMatch FindNameAtEnd(std::string_view tag) const;

    std::string_view line_;
    bool indexed_ = false;     // false for a line too long to index: FindTag does it all
    std::size_t count_ = 0;
    std::uint64_t summary_ = 0; // the summary bits of every '<' of the line
    // Written before they are read; left unfilled so that a LineTags costs
    // nothing to set up for every line.
    std::uint8_t positions_[maxLineLength];
    std::uint64_t words_[maxLineLength];
};

// Every element reader below takes a line as ReadTrimmedLine gives it, of at
// most 255 characters, and shows no message.

// The result of an element reader: `present` is the reader's return value,
// `valid` whether a usable value was read.
struct NumberElement {
    bool present = false;
    bool valid = false;
    double value = 0;
};

struct TimeElement {
    bool present = false;
    bool valid = false;
    CalendarTime time;
};

// The text up to "</name>", after "<name>" or from the line's start when the
// opening tag is absent. False, `name` unchanged, when "</name>" is absent.
bool ReadNameElement(std::string_view line, std::string& name);
bool ReadNameElement(const LineTags& line, std::string& name);

// "<ele>" number "</ele>"; not present when "</ele>" is absent.
NumberElement ReadElevationElement(std::string_view line);
NumberElement ReadElevationElement(const LineTags& line);

// "<time>" time text "</time>"; not present when "</time>" is absent.
TimeElement ReadTimeElement(std::string_view line);
TimeElement ReadTimeElement(const LineTags& line);

// "<name>" number "</name>" for the given element name, valid only from
// `minimum` to `maximum`; not present when the opening tag is absent.
NumberElement ReadBoundedNumber(std::string_view line, std::string_view elementName,
                                double minimum, double maximum);
NumberElement ReadBoundedNumber(const LineTags& line, std::string_view elementName,
                                double minimum, double maximum);
// The same with the opening and closing tag texts of the element given.
NumberElement ReadBoundedNumber(const LineTags& line, const TagText& opening,
                                const TagText& closing, double minimum, double maximum);

// The TCX altitude: "<AltitudeMeters>" as the schema spells it, else
// "<AltitudeMetres>"; not present when neither opening tag is on the line.
NumberElement ReadAltitudeElement(std::string_view line);
NumberElement ReadAltitudeElement(const LineTags& line);

// Latitude and longitude of a "<trkpt " tag, with lat="" before lon="" or
// after it, in degrees. Empty when the tag, its '>' or the attributes cannot
// be read, or when they name no place on the globe.
struct Coordinates {
    double latitude = 0;
    double longitude = 0;
};
// Latitude from -90 to 90 and longitude from -180 to 180; never NaN.
bool OnTheGlobe(const Coordinates& position);
std::optional<Coordinates> ReadTrackPointAttributes(std::string_view line);
std::optional<Coordinates> ReadTrackPointAttributes(const LineTags& line);

// The calendar time quoted by StartTime="...", when it is a valid time text.
std::optional<CalendarTime> ReadLapStartTime(std::string_view line);

// A time text "%ld-%ld-%ldT%ld:%ld:%ldZ": year 1900 to 3000, month, day (29
// always allowed in February), hour, minute and second; what follows the
// seconds is ignored and no zone is applied. Weekday, day of year and
// daylight-saving flag are 0.
std::optional<CalendarTime> ParseTimeText(std::string_view text);

// A tag told by its local name: files write the elements of their extensions
// with whatever namespace prefix their writer chose ("<gpxtpx:hr>",
// "<ns3:Watts>"), or none.
struct ElementTag {
    bool closing = false;      // "</..."
    bool prefixed = false;     // the name has a prefix of name characters before a ':'
    bool selfClosing = false;  // "... />"
    bool complete = false;     // the line holds its '>' (after the name and any attributes)
    std::string_view localName; // the name after the prefix, up to a blank, '/' or '>'
    std::size_t end = 0;       // just after its '>', or the line's size when not complete
};

// The tag that begins with the '<' at `line[at]`. Inlined: the readers ask
// it for every tag of a point's extensions.
inline ElementTag ReadElementTag(std::string_view line, std::size_t at)
{
    ElementTag tag;
    const char* const text = line.data();
    const std::size_t size = line.size();
    std::size_t position = at + 1;
    if (position < size && text[position] == '/') {
        tag.closing = true;
        ++position;
    }
    const std::size_t nameStart = position;
    std::size_t localStart = nameStart;
    bool nameCharacters = true; // every byte of the name so far may be a prefix's
    // A name ends at a blank, '/', '>' or another tag.
    for (; position < size; ++position) {
        const char c = text[position];
        if (static_cast<unsigned char>(c) <= ' ' || c == '>' || c == '/' || c == '<') {
            break;
        }
        if (c == ':' && !tag.prefixed && position > nameStart && nameCharacters) {
            tag.prefixed = true;
            localStart = position + 1;
        }
        nameCharacters = nameCharacters
            && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == '.');
    }
    tag.localName = std::string_view(text + localStart, position - localStart);
    for (; position < size; ++position) {
        if (text[position] == '>') {
            tag.complete = true;
            tag.selfClosing = text[position - 1] == '/';
            tag.end = position + 1;
            return tag;
        }
        if (text[position] == '<') {
            break;
        }
    }
    tag.end = size;
    return tag;
}

namespace element_tag_detail {
// What a byte is to a tag's name: one of the name characters a prefix may
// hold, the ':' that may end a prefix, or anything else.
enum class NameByte : std::uint8_t { Name, Colon, Other };

consteval std::array<NameByte, 256> NameBytes()
{
    std::array<NameByte, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.';
        bytes[static_cast<std::size_t>(c)] = name ? NameByte::Name
            : c == ':'                            ? NameByte::Colon
                                                  : NameByte::Other;
    }
    return bytes;
}

inline constexpr std::array<NameByte, 256> nameBytes = NameBytes();

#if defined(__SSE2__)
// Whether all sixteen bytes are name characters or ':'. Signed compares:
// bytes from 128 up are negative and lie in no range.
inline bool NameBlock(__m128i bytes)
{
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('_')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), marks)) == 0xFFFF;
}
#endif

// Whether each of the `count` bytes at `text` is a name character or ':'.
// Windows of eight or sixteen bytes, the last one overlapping the one before,
// never read outside the bytes.
inline bool NameBytesOnly(const char* text, std::size_t count)
{
#if defined(__SSE2__)
    if (count >= 16) {
        for (std::size_t i = 0; i + 16 < count; i += 16) {
            if (!NameBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)))) {
                return false;
            }
        }
        return NameBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + count - 16)));
    }
    if (count >= 8) {
        return NameBlock(_mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + count - 8))));
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
        if (nameBytes[static_cast<unsigned char>(text[i])] == NameByte::Other) {
            return false;
        }
    }
    return true;
}
} // namespace element_tag_detail

// ReadElementTag(line, at) for a tag that runs from `at` to the line's end
// with nothing but name characters and ':' in its name: '<', an optional
// '/', the name and the '>' that ends the line ("<gpxtpx:hr>", "</ns3:TPX>").
// False, `tag` unchanged, for any other, which ReadElementTag reads as it
// is. The readers meet such a tag for every tag of a point's extensions: one
// look-up a byte tells it from the rest.
inline bool ReadLoneTag(std::string_view line, std::size_t at, ElementTag& tag)
{
    const std::size_t size = line.size();
    if (at >= size || size - at < 3 || line[at] != '<' || line[size - 1] != '>') {
        return false;
    }
    const bool closing = line[at + 1] == '/';
    const std::size_t nameStart = closing ? at + 2 : at + 1;
    const std::size_t nameEnd = size - 1;
    // An empty name ("</>") reads as self-closing: left to ReadElementTag.
    if (nameStart >= nameEnd) {
        return false;
    }
    if (!element_tag_detail::NameBytesOnly(line.data() + nameStart, nameEnd - nameStart)) {
        return false;
    }
    std::size_t colon = 0; // the first ':', 0 for none (it never begins the line)
    for (std::size_t i = nameStart; i < nameEnd; ++i) {
        if (line[i] == ':') {
            colon = i;
            break;
        }
    }
    // Every byte before the first ':' is a name character: it ends a prefix
    // unless it begins the name.
    const bool prefixed = colon > nameStart;
    const std::size_t localStart = prefixed ? colon + 1 : nameStart;
    tag.closing = closing;
    tag.prefixed = prefixed;
    tag.selfClosing = false;
    tag.complete = true;
    tag.localName = line.substr(localStart, nameEnd - localStart);
    tag.end = size;
    return true;
}

// Whether `name` is `lowerCase`, which holds letters only, with letter case
// ignored. Setting a byte's 0x20 bit gives a lower-case letter only for that
// letter in either case, so one step folds and compares.
inline bool SameLocalName(std::string_view name, std::string_view lowerCase)
{
    if (name.size() != lowerCase.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (static_cast<char>(name[i] | 0x20) != lowerCase[i]) {
            return false;
        }
    }
    return true;
}

// The channel one of whose element names (`names`: a list of lower-case
// local names of its row in channelTable, nullptr past its last) is `name`,
// letter case ignored; channelCount for none. Inlined, and a constant table,
// so that a name costs the compares of the names of its length.
template <std::size_t Count>
[[gnu::always_inline]] inline std::size_t ChannelNamed(std::string_view name,
                                                      std::array<const char*, Count> ChannelInfo::*names)
{
    for (std::size_t c = 0; c < channelCount; ++c) {
        for (const char* known : channelTable[c].*names) {
            if (known != nullptr && SameLocalName(name, known)) {
                return c;
            }
        }
    }
    return channelCount;
}

// The value of a channel element, as the readers read numbers: NaN when the
// text does not read as one. `text` is what follows its opening tag, up to
// the next '<'.
double ReadChannelText(std::string_view text);

// Shows "ERROR:- item %d - %s" for a fault found in read number `item`.
void ReportItemError(MessageSink& sink, std::string_view message, int item);

} // namespace drovik
