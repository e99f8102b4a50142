#include "core/utils/thread_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>


namespace orvan {
namespace {

struct FirstTag;
struct SecondTag;

std::string& first() { return thread_buffer::get<std::string, FirstTag>(); }
std::string& second() { return thread_buffer::get<std::string, SecondTag>(); }

// Each thread keeps its own buffer from call to call, apart from the other tags' and the other
// threads'; threads that used one end cleanly (their buffers are freed at their end), many
// times over.
TEST(ThreadBuffer, OnePerThreadAndTagKeptBetweenCallsAndFreedWhenTheThreadEnds) {
    first() = "main";
    for (int round = 0; round < 20; ++round) {
        std::vector<std::string> seen(4);
        const auto part_work = [&](size_t part) {
            std::string& mine = first();
            if (part != 0) {
                EXPECT_TRUE(mine.empty());
            }
            mine.assign(300, static_cast<char>('a' + part));  // on the heap, freed at the end
            second() = "other";
            seen[part] = first();
        };
        // Threads that end after their part (the workers of parallel runs stay: plain threads).
        std::vector<std::thread> threads;
        for (size_t part = 1; part < 4; ++part) threads.emplace_back(part_work, part);
        part_work(0);
        for (auto& t : threads) t.join();
        for (size_t part = 1; part < 4; ++part) EXPECT_EQ(seen[part], std::string(300, static_cast<char>('a' + part)));
    }
    EXPECT_EQ(first(), std::string(300, 'a'));  // part 0 ran here
    EXPECT_EQ(second(), "other");
}

}  // namespace
}  // namespace orvan
