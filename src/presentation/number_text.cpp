#include "presentation/number_text.h"

#include "model/text.h"

#include <charconv>
#include <cmath>

namespace drovik {

namespace {

// Zeros go after the sign; blanks go before it, as printf pads.
void AppendPadded(std::string& out, const char* begin, const char* end, std::int32_t width,
                  char fill)
{
    const auto length = static_cast<std::int32_t>(end - begin);
    if (length >= width) {
        out.append(begin, end);
        return;
    }
    const auto padding = static_cast<std::size_t>(width - length);
    if (fill == '0') {
        if (*begin == '-') {
            out += '-';
            ++begin;
        }
        out.append(padding, '0');
    } else {
        out.append(padding, fill);
    }
    out.append(begin, end);
}

} // namespace

void AppendFixed(std::string& out, double value, std::int32_t decimals, std::int32_t width)
{
    // std::to_chars writes the exact decimal expansion rounded as printf
    // rounds it; printf itself keeps the forms where the two could differ
    // in spelling: infinities, NaNs and precisions outside the table's.
    constexpr std::int32_t mostDecimals = 17;
    constexpr std::int32_t widestPadding = 64;
    if (!std::isfinite(value) || decimals < 0 || decimals > mostDecimals || width < 0
        || width > widestPadding) {
        out += PrintC("%0*.*f", width, decimals, value);
        return;
    }
    char digits[400];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        out += PrintC("%0*.*f", width, decimals, value);
        return;
    }
    AppendPadded(out, digits, result.ptr, width, '0');
}

std::string FixedText(double value, std::int32_t decimals)
{
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

void AppendInteger(std::string& out, std::int32_t value, std::int32_t width, char fill)
{
    char digits[16];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    AppendPadded(out, digits, result.ptr, width, fill);
}

} // namespace drovik
