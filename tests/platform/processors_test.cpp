#include "platform/processors.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <thread>

namespace orvan::platform {
namespace {

TEST(Processors, FollowTheAffinityTheProcessIsGiven) {
    const unsigned all = usable_processors();
    EXPECT_GE(all, 1u);
    EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));
#if defined(__linux__)
    // Each test runs in a process of its own: narrowing this one to a single processor is safe.
    cpu_set_t one;
    CPU_ZERO(&one);
    ASSERT_EQ(sched_getaffinity(0, sizeof one, &one), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &one)) ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(usable_processors(), 1u);
#endif
}

}  // namespace
}  // namespace orvan::platform
