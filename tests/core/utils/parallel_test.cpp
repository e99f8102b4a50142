#include "core/utils/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

namespace orvan::parallel {
namespace {

// Every item once, part 0 on the calling thread, the others side by side; the workers of one
// run serve the next ones instead of new threads.
TEST(ParallelParts, EveryItemOnceAndTheWorkersServeTheNextRuns) {
    std::vector<int> hits(1000, 0);
    for_parts(hits.size(), 4, [&](size_t, size_t b, size_t e) {
        for (size_t i = b; i < e; ++i) ++hits[i];
    });
    const size_t made = detail::worker_count();
    for (int round = 0; round < 50; ++round) {
        std::mutex m;
        std::set<std::thread::id> threads;
        std::thread::id first;
        for_parts(hits.size(), 4, [&](size_t part, size_t b, size_t e) {
            for (size_t i = b; i < e; ++i) ++hits[i];
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
            if (part == 0) first = std::this_thread::get_id();
        });
        EXPECT_EQ(first, std::this_thread::get_id());
        EXPECT_GE(threads.size(), 1u);
    }
    for (int h : hits) ASSERT_EQ(h, 51);
    EXPECT_LE(detail::worker_count(), made + 3) << "idle workers are taken first";
}

// The first error of a part comes back to the caller once every part has ended; runs nested in
// a part, and runs from several threads at once, never wait on each other's parts.
TEST(ParallelParts, ErrorsComeBackAndNestedOrConcurrentRunsAllEnd) {
    std::atomic<int> ran{0};
    EXPECT_THROW(for_parts(8, 8,
                           [&](size_t part, size_t, size_t) {
                               ++ran;
                               if (part == 3) throw std::runtime_error("part 3");
                           }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 8);

    std::atomic<long> total{0};
    const auto nested = [&] {
        for_parts(4, 4, [&](size_t, size_t, size_t) {
            for_parts(100, 4, [&](size_t, size_t b, size_t e) {
                // Long enough that the outer parts are all busy while the inner ones run.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                total += static_cast<long>(e - b);
            });
        });
    };
    std::vector<std::thread> callers;
    for (int k = 0; k < 4; ++k) callers.emplace_back(nested);
    for (auto& t : callers) t.join();
    EXPECT_EQ(total.load(), 4L * 4 * 100);
}

}  // namespace
}  // namespace orvan::parallel
