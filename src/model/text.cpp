/*
 * Cuts, formats and compares texts and words system errors. Each function works from its arguments
 * and returns a new value, so the calls depend on no order among themselves.
 */
#include "model/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace drovik {

std::string CutText(std::string_view text)
{
    return std::string(text.substr(0, maxTextLength));
}

std::string PrintC(const char* format, ...)
{
    char small[256];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // A va_list can be walked only once, so this copy is kept for a second pass, and every way out
    // has to end it.
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string result;
    if (length < 0) {
        va_end(again);
        return result;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        result.assign(small, static_cast<std::size_t>(length));
    } else {
        // A text of 256 bytes or more lands here. The extra byte takes vsnprintf's closing null
        // and is cut off again below.
        result.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(result.data(), result.size(), format, again);
        result.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return result;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded; bytes of 128 and above must match exactly.
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string SystemReason(int error)
{
    // strerror_r in its GNU form may return its own static text instead of
    // filling the buffer; both are taken as they come.
    char buffer[256] = {};
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace drovik
