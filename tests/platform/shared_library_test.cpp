#include "platform/shared_library.h"

#include <gtest/gtest.h>

namespace orvan::platform {
namespace {

#ifdef _WIN32
constexpr const char* kPresent = "kernel32.dll";
constexpr const char* kSymbol = "GetTickCount";
#else
constexpr const char* kPresent = "libc.so.6";
constexpr const char* kSymbol = "strlen";
#endif

TEST(SharedLibrary, OpensTheFirstNameThatLoadsAndResolvesItsFunctions) {
    SharedLibrary lib({"orvan-no-such-library.so.9", kPresent});
    ASSERT_TRUE(lib.loaded()) << lib.error();
    EXPECT_TRUE(lib.error().empty());
    void (*fn)() = nullptr;
    EXPECT_TRUE(lib.resolve_into(fn, kSymbol));
    EXPECT_NE(fn, nullptr);
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsAFailureThatSaysWhich) {
    SharedLibrary missing({"orvan-no-such-library.so.9", "orvan-no-such-library.so.8"});
    EXPECT_FALSE(missing.loaded());
    EXPECT_NE(missing.error().find("orvan-no-such-library.so.8"), std::string::npos) << missing.error();
    EXPECT_EQ(missing.resolve(kSymbol), nullptr);

    SharedLibrary lib({kPresent});
    ASSERT_TRUE(lib.loaded());
    void (*fn)() = nullptr;
    EXPECT_FALSE(lib.resolve_into(fn, "orvan_no_such_function"));
    EXPECT_EQ(fn, nullptr);
    EXPECT_NE(lib.error().find("orvan_no_such_function"), std::string::npos) << lib.error();
}

}  // namespace
}  // namespace orvan::platform
