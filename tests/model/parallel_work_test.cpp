#include "model/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace drovik {
namespace {

TEST(RunInSlices, CoversEveryItemOnceInConsecutiveSlices)
{
    struct Case { std::size_t count; std::size_t minimumSlice; };
    const Case cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {25, 10}, {100003, 1000}, {77, 1}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<std::size_t> slices{0};
        RunInSlices(c.count, c.minimumSlice, [&](std::size_t begin, std::size_t end) {
            EXPECT_LT(begin, end);
            EXPECT_LE(end, c.count);
            if (c.minimumSlice > 0 && c.count >= c.minimumSlice) {
                EXPECT_GE(end - begin, c.minimumSlice);
            }
            for (std::size_t i = begin; i < end; ++i) {
                ++seen[i];
            }
            ++slices;
        });
        for (std::size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(seen[i].load(), 1) << "item " << i;
        }
        EXPECT_EQ(slices.load() == 0, c.count == 0);
    }
}

TEST(PopulatePages, LeavesTheBytesAsTheyWere)
{
    std::vector<unsigned char> bytes(1 << 20, 0x5a);
    PopulatePages(bytes.data() + 3, bytes.size() - 5);
    for (unsigned char b : bytes) {
        ASSERT_EQ(b, 0x5a);
    }
}

} // namespace
} // namespace drovik
