#include "presentation/spreadsheet_csv.h"

#include <algorithm>
#include <cstddef>

namespace drovik {

namespace {

bool StartsActive(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal number as the exports write them: a sign, digits with at
// most one point, an exponent. Spreadsheets read such a field as a number,
// never as a formula.
bool IsPlainNumber(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    bool digits = false;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        bool exponent = false;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
            exponent = true;
        }
        if (!exponent) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace

std::string GuardCsvForSpreadsheets(std::string_view csv)
{
    std::string out;
    out.reserve(csv.size() + csv.size() / 64);
    const std::size_t n = csv.size();
    const auto lineEndAt = [&](std::size_t k) {
        return csv[k] == '\n' || (csv[k] == '\r' && k + 1 < n && csv[k + 1] == '\n');
    };
    const auto guard = [&](std::string_view text) {
        if (!text.empty() && StartsActive(text[0]) && !IsPlainNumber(text)) {
            out += '\'';
        }
    };
    std::size_t i = 0;
    while (i < n) {
        // One field: quoted (its quotes doubled inside) or up to the next
        // comma or line end.
        std::size_t end = i;
        std::size_t copied = i; // where the bytes kept as they are start
        if (csv[i] == '"') {
            std::size_t close = i + 1;
            while (close < n && !(csv[close] == '"' && (close + 1 >= n || csv[close + 1] != '"'))) {
                close += csv[close] == '"' ? 2 : 1;
            }
            close = std::min(close, n);
            out += '"';
            guard(csv.substr(i + 1, close - (i + 1)));
            end = std::min(close + 1, n);
            out.append(csv.substr(i + 1, end - (i + 1)));
            copied = end;
        } else {
            while (end < n && csv[end] != ',' && !lineEndAt(end)) {
                ++end;
            }
            guard(csv.substr(i, end - i));
        }
        // Up to the separator: the field unquoted, or what follows its
        // closing quote.
        std::size_t next = end;
        while (next < n && csv[next] != ',' && !lineEndAt(next)) {
            ++next;
        }
        out.append(csv.substr(copied, next - copied));
        i = next;
        if (i < n) {
            const std::size_t separator = csv[i] == '\r' ? 2 : 1;
            out.append(csv.substr(i, separator));
            i += separator;
        }
    }
    return out;
}

} // namespace drovik
