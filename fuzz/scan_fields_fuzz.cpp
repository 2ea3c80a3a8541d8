// The readers' quick number and coordinate scans against sscanf itself, which
// they promise to match to the last bit: any text as a number, a time text
// and a pair of track-point attributes in either order.
#include "fuzz_support.h"

#include "readers/scan_fields.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using drovik::fuzz::Check;
using drovik::fuzz::SameBits;

void CheckPair(const char* text, const char* first, const char* second, const char* format)
{
    double quickFirst = 0, quickSecond = 0, slowFirst = 0, slowSecond = 0;
    const bool quick = drovik::ScanAttributePair(text, first, second, quickFirst, quickSecond);
    const bool slow = std::sscanf(text, format, &slowFirst, &slowSecond) == 2;
    Check(quick == slow, "ScanAttributePair reads where sscanf does not, or the other way");
    if (quick) {
        Check(SameBits(quickFirst, slowFirst) && SameBits(quickSecond, slowSecond),
              "ScanAttributePair reads other coordinates than sscanf");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The readers scan texts of one trimmed line.
    const std::string text(reinterpret_cast<const char*>(data), size < 255 ? size : 255);

    double quickValue = 0, slowValue = 0;
    const bool quick = drovik::ScanNumber(text.c_str(), quickValue);
    const bool slow = std::sscanf(text.c_str(), "%lf", &slowValue) == 1;
    Check(quick == slow, "ScanNumber reads where sscanf does not, or the other way");
    if (quick) {
        Check(SameBits(quickValue, slowValue), "ScanNumber reads another value than sscanf");
    }

    long quickFields[6] = {}, slowFields[6] = {};
    const bool quickTime = drovik::ScanTimeFields(text.c_str(), quickFields);
    const bool slowTime = std::sscanf(text.c_str(), "%ld-%ld-%ldT%ld:%ld:%ldZ", &slowFields[0], &slowFields[1],
                                      &slowFields[2], &slowFields[3], &slowFields[4], &slowFields[5]) == 6;
    Check(quickTime == slowTime, "ScanTimeFields reads where sscanf does not, or the other way");
    if (quickTime) {
        Check(std::memcmp(quickFields, slowFields, sizeof quickFields) == 0,
              "ScanTimeFields reads other fields than sscanf");
    }

    CheckPair(text.c_str(), "lat", "lon", "lat=\"%lf\" lon=\"%lf\"");
    CheckPair(text.c_str(), "lon", "lat", "lon=\"%lf\" lat=\"%lf\"");
    return 0;
}
