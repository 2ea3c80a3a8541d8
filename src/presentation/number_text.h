#pragma once

// The texts of the C library's printf for the few number forms of the table,
// without its cost per call: tens of thousands of rows are written at once.
// The digits are those printf gives, to the last one.

#include <cstdint>
#include <string>

namespace drovik {

// printf("%0*.*f", width, decimals, value): zeros after any sign up to `width`.
void AppendFixed(std::string& out, double value, std::int32_t decimals, std::int32_t width = 0);

// printf("%.*f", decimals, value).
std::string FixedText(double value, std::int32_t decimals);

// printf("%0*d", width, value), or printf("%*d", width, value) with `fill` ' '.
void AppendInteger(std::string& out, std::int32_t value, std::int32_t width = 0, char fill = '0');

} // namespace drovik
