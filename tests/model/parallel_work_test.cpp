#include "model/page_advice.h"
#include "model/parallel_work.h"
#include "model/thread_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace drovik {
namespace {

TEST(RunInSlices, CoversEveryItemOnceInConsecutiveSlices)
{
    struct Case { std::size_t count; std::size_t minimumSlice; };
    // The pairs cover no items, fewer items than the minimum, exactly the minimum, a remainder (25
    // by 10), a large count, and minimums of one and zero.
    const Case cases[] = {{0, 10}, {1, 10}, {9, 10}, {10, 10}, {25, 10}, {100003, 1000}, {77, 1}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<std::size_t> slices{0};
        RunInSlices(c.count, c.minimumSlice, [&](std::size_t begin, std::size_t end) {
            EXPECT_LT(begin, end);
            EXPECT_LE(end, c.count);
            // Fewer items than the minimum must still run, so the size check is left out for them.
            // With 25 items and a minimum of 10, slices of 10 and 15 pass, while 10, 10 and 5
            // would fail on the last.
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
        // Compares two truth values: no items must mean no callback at all, and one item or more
        // at least one callback.
        EXPECT_EQ(slices.load() == 0, c.count == 0);
    }
}

TEST(CollectFromSlices, GivesTheResultsInSliceOrder)
{
    // Each slice returns its own bounds, so the collected results show directly whether they come
    // back in slice order.
    const std::vector<std::pair<std::size_t, std::size_t>> slices =
        CollectFromSlices<std::pair<std::size_t, std::size_t>>(
            100000, 1000, [](std::size_t begin, std::size_t end) { return std::make_pair(begin, end); });
    ASSERT_FALSE(slices.empty());
    EXPECT_EQ(slices.front().first, 0u);
    EXPECT_EQ(slices.back().second, 100000u);
    // Each slice must start where the one before ended; with the first at 0 and the last at
    // 100000, that leaves no gap or overlap.
    for (std::size_t i = 1; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].first, slices[i - 1].second);
    }
}

// Work from a slice, and work from several threads at once, is done whole:
// the threads of the pool serve one call at a time and the others work alone.
TEST(RunInSlices, CoversNestedAndSimultaneousCalls)
{
    constexpr std::size_t count = 20000;
    const auto cover = [](std::vector<std::atomic<int>>& seen) {
        RunInSlices(seen.size(), 100, [&seen](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                ++seen[i];
            }
        });
    };
    std::vector<std::vector<std::atomic<int>>> inner(8);
    // Atomics can't be copied, so each counter vector is built at full size and moved into place.
    for (auto& seen : inner) {
        seen = std::vector<std::atomic<int>>(count);
    }
    std::vector<std::atomic<int>> outer(inner.size());
    // A minimum of 1 allows the eight items to be spread over several slices, and each item starts
    // a further RunInSlices call while this one is still running.
    RunInSlices(inner.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            cover(inner[i]);
            ++outer[i];
        }
    });
    std::vector<std::vector<std::atomic<int>>> apart(4);
    std::vector<std::thread> threads;
    for (auto& seen : apart) {
        seen = std::vector<std::atomic<int>>(count);
        // The thread keeps a reference to its element of apart, which stays valid because apart
        // got its full size beforehand and is not resized.
        threads.emplace_back([&cover, &seen] { cover(seen); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto* group : {&inner, &apart}) {
        for (const auto& seen : *group) {
            for (const std::atomic<int>& item : seen) {
                ASSERT_EQ(item.load(), 1);
            }
        }
    }
    for (const std::atomic<int>& item : outer) {
        EXPECT_EQ(item.load(), 1);
    }
}

TEST(ScopedSlicePolicy, KeepsTheSlicesOffThePoolOnTheThreadThatMadeIt)
{
    // Records where each slice began and on which thread, in the order in which the slices took
    // the lock.
    const auto run = [] {
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::thread::id>> slices;
        RunInSlices(64000, 1000, [&](std::size_t begin, std::size_t) {
            const std::lock_guard<std::mutex> lock(mutex);
            slices.emplace_back(begin, std::this_thread::get_id());
        });
        return slices;
    };
    std::size_t count = 0;
    {
        const ScopedSlicePolicy alone({.usePool = false});
        {
            // Ends at once, so the slices below also show that leaving an inner policy brings back
            // the outer one, not the default.
            const ScopedSlicePolicy nested({.usePool = false});
        }
        const auto slices = run();
        count = slices.size();
        // With a single slice the order check below would have nothing to compare.
        ASSERT_GT(slices.size(), 1U);
        for (std::size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].second, std::this_thread::get_id());
            // Strictly rising starts show that the slices ran one after another from the front.
            if (i > 0) {
                EXPECT_GT(slices[i].first, slices[i - 1].first);
            }
        }
        // Other threads keep the pool.
        std::thread([&] {
            const auto others = run();
            EXPECT_EQ(others.size(), slices.size());
        }).join();
    }
    // Gone with it: the same slices, on the pool's threads where it has any.
    EXPECT_EQ(run().size(), count);
}

// A cap holds for the slices of the thread's calls, on whichever thread of
// the pool they run, and for no other thread; the scope ends with its own.
TEST(ScopedSlicePolicy, CapsTheSlicesOfTheCallsOfItsThreadAlone)
{
    const auto minimumsInSlices = [](ParallelWork& work) {
        std::mutex mutex;
        std::vector<std::size_t> minimums;
        work.Run(64000, 1000, [&](std::size_t, std::size_t) {
            // Asked inside the slice, so the answer is the one that holds on whichever thread runs
            // it.
            const std::size_t minimum = MinimumSlice(500);
            const std::lock_guard<std::mutex> lock(mutex);
            minimums.push_back(minimum);
        });
        return minimums;
    };
    // Made before any cap is set, so a cap seen in its slices must have come with the call to Run.
    ParallelWork work(4);
    {
        const ScopedSlicePolicy small({.sliceCap = 3});
        EXPECT_EQ(MinimumSlice(500), 3U);
        // The cap only lowers a minimum: 500 becomes 3, but 2 is already below 3 and stays.
        EXPECT_EQ(MinimumSlice(2), 2U);
        for (const std::size_t minimum : minimumsInSlices(work)) {
            EXPECT_EQ(minimum, 3U);
        }
        // The same pool is used from a second thread while the cap still stands on this one.
        std::thread([&] {
            EXPECT_EQ(MinimumSlice(500), 500U);
            for (const std::size_t minimum : minimumsInSlices(work)) {
                EXPECT_EQ(minimum, 500U);
            }
        }).join();
        {
            const ScopedSlicePolicy smaller({.sliceCap = 1});
            EXPECT_EQ(MinimumSlice(500), 1U);
        }
        EXPECT_EQ(MinimumSlice(500), 3U);
    }
    EXPECT_EQ(MinimumSlice(500), 500U);
    for (const std::size_t minimum : minimumsInSlices(work)) {
        EXPECT_EQ(minimum, 500U);
    }
}

// A pool of its own shares the work among its threads, whatever the
// machine's cores, and covers every item once.
TEST(ParallelWork, SharesTheSlicesAmongItsOwnThreads)
{
    ParallelWork work(4);
    std::vector<std::atomic<int>> seen(100000);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    for (int run = 0; run < 20; ++run) {
        work.Run(seen.size(), 100, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                ++seen[i];
            }
            const std::lock_guard<std::mutex> lock(mutex);
            // Notes each thread once, however many slices it runs.
            if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end()) {
                threads.push_back(std::this_thread::get_id());
            }
        });
    }
    for (const std::atomic<int>& item : seen) {
        ASSERT_EQ(item.load(), 20);
    }
    // One thread may happen to take every slice, so only the upper bound of 4 says something about
    // the pool's size.
    EXPECT_GE(threads.size(), 1U);
    EXPECT_LE(threads.size(), 4U);
}

TEST(ParallelWork, DoesTheWorkWithTheThreadsThatStart)
{
    // None started, and one started before the next is refused: the slices
    // are all done, by the calling thread and the threads there are.
    for (const std::size_t started : {0U, 1U}) {
        SCOPED_TRACE(started);
        ParallelWork work(4);
        std::vector<std::atomic<int>> seen(10000);
        {
            const ThreadStartFailures failures(100, started);
            work.Run(seen.size(), 10, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    ++seen[i];
                }
            });
            EXPECT_EQ(failures.refused(), 1U);
        }
        // A refusal is not asked again: later runs use the threads there are.
        work.Run(seen.size(), 10, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                ++seen[i];
            }
        });
        for (const std::atomic<int>& item : seen) {
            ASSERT_EQ(item.load(), 2);
        }
    }
}

TEST(StartThread, RunsTheWorkOrLeavesTheThreadEmpty)
{
    std::atomic<int> runs{0};
    std::thread thread;
    {
        const ThreadStartFailures failures(1);
        EXPECT_FALSE(StartThread(thread, [&] { ++runs; }));
        EXPECT_FALSE(thread.joinable());
    }
    ASSERT_TRUE(StartThread(thread, [&] { ++runs; }));
    thread.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST(PopulatePages, LeavesTheBytesAsTheyWere)
{
    std::vector<unsigned char> bytes(1 << 20, 0x5a);
    // Starts 3 bytes in and stops 2 bytes before the end, so the range has uneven ends; the
    // nonzero fill would reveal a byte that was cleared.
    PopulatePages(bytes.data() + 3, bytes.size() - 5);
    for (unsigned char b : bytes) {
        ASSERT_EQ(b, 0x5a);
    }
}

TEST(FillFreshColumns, GivesEveryColumnTheCountOfNoneOnThePoolOrAlone)
{
    // Columns that held values, longer and shorter than the count, and none;
    // enough values that each column's filling takes pages of its own.
    const std::size_t count = 300000;
    for (const bool usePool : {true, false}) {
        SCOPED_TRACE(usePool);
        const ScopedSlicePolicy policy({.usePool = usePool});
        std::vector<float> a(count + 7, 1.5f);
        std::vector<float> b(11, 2.5f);
        std::vector<float> c;
        std::vector<float>* columns[] = {&a, &b, &c};
        FillFreshColumns(columns, std::size(columns), count, std::nanf(""));
        for (const std::vector<float>* column : columns) {
            ASSERT_EQ(column->size(), count);
            EXPECT_TRUE(std::all_of(column->begin(), column->end(), [](float v) { return std::isnan(v); }));
        }
        // A file whose records carry no channel has no column to fill.
        FillFreshColumns(columns, 0, count, 0.0f);
        EXPECT_EQ(a.size(), count);
    }
}

} // namespace
} // namespace drovik
