// drovik-generate-activity: writes a generated activity file for the
// benchmarks. Usage:
//   drovik-generate-activity [--channels] gpx|tcx|fit POINTS SEED FILE [LAPS]
#include "activity_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The usage text spells out both limits as literals, so change them together.
constexpr unsigned long fewestPoints = 1000;
constexpr unsigned long mostPoints = 2000000;

int Usage()
{
    std::fputs("usage: drovik-generate-activity [--channels] gpx|tcx|fit POINTS SEED FILE [LAPS]\n"
               "  POINTS from 1000 to 2000000, one second apart; SEED any whole number;\n"
               "  LAPS from 1 to POINTS (default 8): track segments in GPX;\n"
               "  --channels: every point also has a heart rate, a cadence and a power,\n"
               "              and in GPX and FIT a temperature\n",
               stderr);
    // Status 2 marks a wrong command line, while a failure to write the file returns 1.
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Dropping the flag shifts argv by one, so the positions below are the same with it and
    // without.
    const bool channels = argc > 1 && std::strcmp(argv[1], "--channels") == 0;
    if (channels) {
        --argc;
        ++argv;
    }
    if (argc != 5 && argc != 6) {
        return Usage();
    }
    const std::string format = argv[1];
    char* end = nullptr;
    const unsigned long points = std::strtoul(argv[2], &end, 10);
    // The parse must stop at the terminating zero, which rejects "1000x". An overflowing number
    // comes back as the largest unsigned long and fails the upper limit.
    if (*end != '\0' || points < fewestPoints || points > mostPoints) {
        return Usage();
    }
    const unsigned long long seed = std::strtoull(argv[3], &end, 10);
    if (*end != '\0') {
        return Usage();
    }
    drovik::bench::ActivityPlan plan;
    plan.pointCount = points;
    plan.seed = seed;
    plan.channels = channels;
    if (argc == 6) {
        const unsigned long laps = std::strtoul(argv[5], &end, 10);
        // With no more laps than points, every lap gets at least one point.
        if (*end != '\0' || laps < 1 || laps > points) {
            return Usage();
        }
        plan.lapCount = laps;
    }
    std::string text;
    if (format == "gpx") {
        text = drovik::bench::GenerateGpx(plan);
    } else if (format == "tcx") {
        text = drovik::bench::GenerateTcx(plan);
    } else if (format == "fit") {
        text = drovik::bench::GenerateFit(plan);
    } else {
        return Usage();
    }
    // Opened only once the text is complete, so an unknown format leaves an existing file
    // untouched. Binary mode keeps the CR LF ends and the FIT bytes as generated.
    std::FILE* output = std::fopen(argv[4], "wb");
    if (output == nullptr) {
        std::perror(argv[4]);
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), output) == text.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors that show up only when buffered data is flushed.
    if (std::fclose(output) != 0 || !written) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
