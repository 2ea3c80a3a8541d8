// The summary run in this process, where its thread starts can be refused.

#include "model/thread_start.h"
#include "report/summary.h"
#include "support/fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace drovik {
namespace {

struct SummaryRun {
    int status = -1;
    std::string out;
};

// RunSummary with its stdout in a file of `folder`.
SummaryRun Summarize(const test::TemporaryFolder& folder, const SummaryOptions& options)
{
    const std::string outPath = (folder.path() / "stdout.txt").string();
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    SummaryRun run;
    run.status = RunSummary(options);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::ifstream stream(outPath, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    run.out = text.str();
    return run;
}

TEST(Summary, ReadsEveryFileWithTheThreadsThatStart)
{
    test::TemporaryFolder folder;
    std::filesystem::create_directories(folder.path() / "rides");
    for (int i = 0; i < 20; ++i) {
        folder.Write("rides/ride" + std::to_string(100 + i) + ".gpx",
                     test::GpxText({{"Ride", {{0, 30 + i, 60 + 2 * i}}}}));
    }
    SummaryOptions options;
    options.paths = {(folder.path() / "rides").string()};
    const SummaryRun expected = Summarize(folder, options);
    ASSERT_EQ(expected.status, summaryAllRead);
    // No reading thread at all, and one refused while others run, which
    // once ended the program with their vector unwinding.
    for (const std::size_t started : {0U, 1U, 2U}) {
        SCOPED_TRACE(started);
        const ThreadStartFailures failures(1000, started);
        const SummaryRun run = Summarize(folder, options);
        EXPECT_EQ(failures.refused(), 1U);
        EXPECT_EQ(run.status, summaryAllRead);
        EXPECT_EQ(run.out, expected.out);
    }
}

} // namespace
} // namespace drovik
