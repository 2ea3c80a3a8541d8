#pragma once

// Texts of plain values for programs to read rather than people: no units,
// no padding, the C locale. Every export in plain numbers writes its values
// through these, so that all of them read the same way.

#include "model/calendar_time.h"

#include <string>
#include <string_view>

namespace drovik {

// The shortest text that reads back to the same double (std::to_chars):
// 0.1 stays 0.1, 1e+21 keeps its exponent, -0 is written 0. Nothing at all
// for an infinity or a NaN: such a figure has no value to give.
void AppendShortestNumber(std::string& out, double value);
std::string ShortestNumberText(double value);

// The calendar time as ISO 8601 local date and time with the offset from
// universal time, 2014-12-26T10:00:39+01:00: its own fields and the offset
// it carries, for a time of a fixed or named zone; for one of the computer's
// zone the offset that mktime finds for them with their daylight-saving
// flag, so the doubled hour of an autumn change gets the offset of the
// reading the record holds. Offsets of whole minutes are written +HH:MM; the
// rare historical one with seconds +HH:MM:SS. Nothing at all for a time the
// C library cannot convert.
void AppendIsoLocalTime(std::string& out, const CalendarTime& time);
std::string IsoLocalTimeText(const CalendarTime& time);

// One CSV field by RFC 4180: quoted, with its quotes doubled, when it holds
// a comma, a quote, a CR or a LF; as it is otherwise. The bytes are kept as
// they are, valid UTF-8 or not, so a name or path reads back to the bytes
// its file or file system gave.
void AppendCsvField(std::string& out, std::string_view text);

} // namespace drovik
