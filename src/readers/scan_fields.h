#pragma once

// The scanf conversions the XML readers run for every point: the C library's
// results to the last bit, with a quick path for the plain texts devices write.

namespace drovik {

// Any other text goes to sscanf itself: leading blanks, '+', hexadecimal,
// exponents, inf and nan, over-long digit runs. All run in the C locale.

// sscanf(text, "%lf", &value) == 1, with the same value.
bool ScanNumber(const char* text, double& value);

// sscanf(text, "%ld-%ld-%ldT%ld:%ld:%ldZ", ...) == 6, with the same year,
// month, day, hour, minute and second in `fields`.
bool ScanTimeFields(const char* text, long (&fields)[6]);

// sscanf(text, "lat=\"%lf\" lon=\"%lf\"", &first, &second) == 2 for the
// given attribute names ("lat", "lon" or the other way round), with the same
// values.
bool ScanAttributePair(const char* text, const char* firstName, const char* secondName,
                       double& first, double& second);

} // namespace drovik
