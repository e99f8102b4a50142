#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "support/test_env.h"

namespace orvan::platform {
namespace {

using testing::TestEnv;

void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(MappedFile, GivesTheFileBytesAndSaysWhyWhenItCannot) {
    TestEnv dir;
    const std::string big(3 << 20, 'x');
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c : {Case{"empty.json", ""}, Case{"small.json", "[1, 2]"}, Case{"big.json", big + "é"}}) {
        write_file(dir.root() / c.name, c.bytes);
        const MappedFile f(dir.root() / c.name);
        ASSERT_TRUE(f.ok()) << c.name << ": " << f.error();
        EXPECT_EQ(f.text(), c.bytes) << c.name;
        EXPECT_FALSE(f.damaged()) << c.name;
    }
    const MappedFile missing(dir.root() / "absent.json");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("absent.json"), std::string::npos) << missing.error();
    EXPECT_TRUE(missing.text().empty());
}

#if !defined(_WIN32)
// Another program cuts the file short while it is read: the pages past the new end read as
// zeros instead of ending the process, and the text says it is damaged.
TEST(MappedFile, AFileCutShortWhileReadReadsAsZerosInsteadOfFaulting) {
    TestEnv dir;
    const auto path = dir.root() / "games.json";
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    write_file(path, std::string(page * 8, 'a'));
    const MappedFile f(path);
    ASSERT_TRUE(f.ok()) << f.error();
    ASSERT_TRUE(f.mapped());
    std::filesystem::resize_file(path, page * 2);
    const std::string_view t = f.text();
    size_t zeros = 0, letters = 0;
    for (char c : t) (c == 0 ? zeros : letters) += (c == 0 || c == 'a') ? 1 : 0;
    EXPECT_EQ(letters, page * 2);
    EXPECT_EQ(zeros, page * 6);
    EXPECT_TRUE(f.damaged());
    // Another mapping of the same file is not damaged by the first one's fault.
    const MappedFile again(path);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.text(), std::string(page * 2, 'a'));
    EXPECT_FALSE(again.damaged());
}

// A bus error anywhere else is no business of ours: it still ends the process.
TEST(MappedFileDeathTest, ABusErrorOutsideAMappedFileStillEndsTheProcess) {
    TestEnv dir;
    write_file(dir.root() / "f.json", "[]");
    const MappedFile f(dir.root() / "f.json");  // our handler in place
    ASSERT_TRUE(f.ok());
    EXPECT_DEATH(::raise(SIGBUS), "");
}
#endif

}  // namespace
}  // namespace orvan::platform
