#include "platform/font_config.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvan::platform {
namespace {

// The read ahead runs while other threads load the same configuration (Qt's font database does
// at the first text): every one of them ends with it loaded, none waits for ever, and the object
// waits for its thread when it goes, waited for or not.
TEST(FontConfigReadAhead, EndsBesideOtherReadersAndIsWaitedForWhenItGoes) {
#ifdef _WIN32
    constexpr bool kExpected = false;  // nothing to read there
#else
    constexpr bool kExpected = true;
#endif
    {
        FontConfigReadAhead ahead;
        EXPECT_EQ(ahead.started(), kExpected);
        std::vector<std::thread> readers;
        std::vector<char> read(4, 0);
        for (size_t i = 0; i < read.size(); ++i)
            readers.emplace_back([&read, i] { read[i] = read_font_configuration(); });
        for (auto& t : readers) t.join();
        ahead.wait();
        ahead.wait();  // a second wait returns at once
        for (char r : read) EXPECT_EQ(static_cast<bool>(r), kExpected);
    }
    { FontConfigReadAhead gone_at_once; }
    EXPECT_EQ(read_font_configuration(), kExpected);
}

}  // namespace
}  // namespace orvan::platform
