#pragma once

#include "model/calendar_time.h"
#include "model/message_sink.h"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// The GPX and TCX readers never parse XML: they read the file as short
// trimmed texts and look for fixed tag texts inside each one.

// Piece mode (GPX): a read ends after a newline or after a '>', so every tag
// arrives alone and an element's value in the piece after its opening tag.
// Line mode (TCX): a read ends after a newline only, as fgets reads.
enum class ReadMode { Piece, Line };

// Longest text one read returns (a longer line arrives in several reads).
constexpr std::size_t maxReadLength = 9999;
// Longest text kept of a read after trimming.
constexpr std::size_t maxLineLength = 255;

// Reads a stream it does not own through a large buffer of its own, with the
// piece and line rules above.
class LineTagScanner {
public:
    LineTagScanner(std::FILE* stream, ReadMode mode);

    // The next read, with blank bytes (every byte outside 33 to 126) trimmed
    // from both ends and cut to its first 255 characters; a NUL byte ends the
    // text of its read. 1: `line` holds the text (possibly empty); 0: end of
    // file (piece mode drops an unterminated last piece, line mode reads it);
    // -1: the stream failed and "Error reading file" has been shown.
    int ReadTrimmedLine(std::string& line, MessageSink& sink);

private:
    // The raw bytes of the next read, or false when no more can be had.
    bool NextRead(const char*& text, std::size_t& length);
    // Appends bytes of the stream behind the ones not yet returned; false
    // when none could be added.
    bool Refill();

    std::FILE* stream_;
    ReadMode mode_;
    std::vector<char> buffer_;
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

// "<ele>" number "</ele>"; not present when "</ele>" is absent.
NumberElement ReadElevationElement(std::string_view line);

// "<time>" time text "</time>"; not present when "</time>" is absent.
TimeElement ReadTimeElement(std::string_view line);

// "<name>" number "</name>" for the given element name, valid only from
// `minimum` to `maximum`; not present when the opening tag is absent.
NumberElement ReadBoundedNumber(std::string_view line, std::string_view elementName,
                                double minimum, double maximum);

// The TCX altitude: "<AltitudeMeters>" as the schema spells it, else
// "<AltitudeMetres>"; not present when neither opening tag is on the line.
NumberElement ReadAltitudeElement(std::string_view line);

// Latitude and longitude of a "<trkpt " tag, with lat="" before lon="" or
// after it, in degrees. Empty when the tag, its '>' or the attributes cannot
// be read.
struct Coordinates {
    double latitude = 0;
    double longitude = 0;
};
std::optional<Coordinates> ReadTrackPointAttributes(std::string_view line);

// The calendar time quoted by StartTime="...", when it is a valid time text.
std::optional<CalendarTime> ReadLapStartTime(std::string_view line);

// A time text "%ld-%ld-%ldT%ld:%ld:%ldZ": year 1900 to 3000, month, day (29
// always allowed in February), hour, minute and second; what follows the
// seconds is ignored and no zone is applied. Weekday, day of year and
// daylight-saving flag are 0.
std::optional<CalendarTime> ParseTimeText(std::string_view text);

// Shows "ERROR:- item %d - %s" for a fault found in read number `item`.
void ReportItemError(MessageSink& sink, std::string_view message, int item);

} // namespace drovik
