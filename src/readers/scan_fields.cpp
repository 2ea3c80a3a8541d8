#include "readers/scan_fields.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace drovik {

namespace {

// Longer runs of digits could pass the range of a long: scanf decides those.
constexpr int longestQuickDigitRun = 18;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The C locale's white space, which a blank in a scanf format skips.
bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A plain decimal at `text`, an optional '-', digits and an optional '.'
// with digits, read with a correctly rounding parser: the same double as
// strtod gives. False, nothing read, for any other text, and for a plain
// decimal followed by what scanf could still take as part of a number (an
// exponent, the x of a hexadecimal).
bool ReadPlainDecimal(const char*& text, double& value)
{
    const char* end = text;
    if (*end == '-') {
        ++end;
    }
    if (!IsDigit(*end)) {
        return false;
    }
    while (IsDigit(*end)) {
        ++end;
    }
    if (*end == '.') {
        ++end;
        while (IsDigit(*end)) {
            ++end;
        }
    }
    if (*end == 'e' || *end == 'E' || *end == 'x' || *end == 'X') {
        return false;
    }
    // Up to fifteen digits with up to fifteen after the point: the digits
    // and the power of ten are both exact doubles, so one division rounds
    // correctly, as the parser would.
    if (end - text <= 17) {
        std::uint64_t digits = 0;
        int count = 0;
        int decimals = -1;
        bool negative = false;
        for (const char* at = text; at < end; ++at) {
            if (*at == '-') {
                negative = true;
            } else if (*at == '.') {
                decimals = 0;
            } else {
                digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
                ++count;
                if (decimals >= 0) {
                    ++decimals;
                }
            }
        }
        if (count <= 15) {
            static constexpr double powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double magnitude =
                static_cast<double>(digits) / powers[decimals > 0 ? decimals : 0];
            value = negative ? -magnitude : magnitude;
            text = end;
            return true;
        }
    }
    double parsed = 0;
    const std::from_chars_result result = std::from_chars(text, end, parsed);
    if (result.ec != std::errc() || result.ptr != end) {
        return false;
    }
    value = parsed;
    text = end;
    return true;
}

// Plain digits at `text`, as %ld reads them when they need no sign, blank or
// range check.
bool ReadPlainDigits(const char*& text, long& value)
{
    if (!IsDigit(*text)) {
        return false;
    }
    long result = 0;
    int count = 0;
    const char* at = text;
    while (IsDigit(*at)) {
        if (++count > longestQuickDigitRun) {
            return false;
        }
        result = result * 10 + (*at - '0');
        ++at;
    }
    value = result;
    text = at;
    return true;
}

// `literal` at `text`, byte for byte, as a scanf format's ordinary
// characters must match.
bool ReadLiteral(const char*& text, const char* literal)
{
    // Byte by byte: the literals are a few bytes long, and the text's NUL
    // differs from any of their bytes.
    const char* at = text;
    for (; *literal != '\0'; ++literal, ++at) {
        if (*at != *literal) {
            return false;
        }
    }
    text = at;
    return true;
}

} // namespace

bool ScanNumber(const char* text, double& value)
{
    const char* at = text;
    if (ReadPlainDecimal(at, value)) {
        return true;
    }
    return std::sscanf(text, "%lf", &value) == 1;
}

bool ScanTimeFields(const char* text, long (&fields)[6])
{
    static constexpr char separators[5] = {'-', '-', 'T', ':', ':'};
    const char* at = text;
    long quick[6] = {};
    bool plain = true;
    for (int i = 0; i < 6 && plain; ++i) {
        if (!ReadPlainDigits(at, quick[i])) {
            plain = false;
        } else if (i < 5 && *at++ != separators[i]) {
            // scanf stops at the first separator that does not match, with
            // fewer than six values.
            return false;
        }
    }
    if (plain) {
        std::memcpy(fields, quick, sizeof quick);
        return true;
    }
    return std::sscanf(text, "%ld-%ld-%ldT%ld:%ld:%ldZ", &fields[0], &fields[1], &fields[2],
                       &fields[3], &fields[4], &fields[5])
        == 6;
}

bool ScanAttributePair(const char* text, const char* firstName, const char* secondName,
                       double& first, double& second)
{
    const char* at = text;
    double a = 0;
    double b = 0;
    // The names and the '="' after them are ordinary characters of the
    // format: any other byte ends the scan short of two values.
    if (!ReadLiteral(at, firstName) || !ReadLiteral(at, "=\"")) {
        return false;
    }
    if (ReadPlainDecimal(at, a)) {
        if (*at != '"') {
            return false;
        }
        ++at;
        while (IsCSpace(*at)) {
            ++at;
        }
        if (!ReadLiteral(at, secondName) || !ReadLiteral(at, "=\"")) {
            return false;
        }
        if (ReadPlainDecimal(at, b)) {
            first = a;
            second = b;
            return true;
        }
    }
    char format[64];
    std::snprintf(format, sizeof format, "%s=\"%%lf\" %s=\"%%lf\"", firstName, secondName);
    return std::sscanf(text, format, &first, &second) == 2;
}

} // namespace drovik
