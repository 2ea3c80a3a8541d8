/*
 * Builds calendar times and GPX text from plain numbers, without reading the clock or any file.
 */
#include "support/fixtures.h"

#include "model/text.h"

namespace drovik::test {

CalendarTime CalendarAt(int year, int month, int day, int hour, int minute, int second)
{
    CalendarTime time;
    // Years are stored from 1900 and months from 0, so 2012, 4 becomes 112, 3.
    time.year = year - 1900;
    time.month = month - 1;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

std::string GpxText(const std::vector<GpxTrack>& tracks)
{
    std::string text = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\">\n";
    for (const GpxTrack& track : tracks) {
        text += "<trk>\n<name>" + track.name + "</name>\n";
        // Counts on across the segments of a track, and restarts at latitude 46 for the next.
        int point = 0;
        for (const std::vector<int>& seconds : track.segments) {
            text += "<trkseg>\n";
            for (const int s : seconds) {
                // 75 seconds become 09:01:15; the hour is fixed, so seconds must stay within
                // 0..3599.
                text += PrintC("<trkpt lat=\"%.4f\" lon=\"14.0000\">\n<ele>300</ele>\n"
                               "<time>2021-03-07T09:%02d:%02dZ</time>\n</trkpt>\n",
                               46.0 + 0.001 * point++, s / 60, s % 60);
            }
            text += "</trkseg>\n";
        }
        text += "</trk>\n";
    }
    return text + "</gpx>\n";
}

} // namespace drovik::test
