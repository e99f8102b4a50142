#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/linux_os.h"
#include "platform/linux/shell_link_format.h"
#include "support/discovery_fixtures.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan::platform;
using namespace orvan::testing;

TEST(ShellLink, ParsesAnsiUnicodeAndSuffixForms) {
    LinkOptions ansi;
    ansi.with_id_list = false;
    EXPECT_EQ(parse_shell_link_target(shell_link_bytes("C:\\Jeux\\Élan.exe", ansi)), "C:\\Jeux\\Élan.exe");
    LinkOptions uni;
    uni.unicode = true;
    EXPECT_EQ(parse_shell_link_target(shell_link_bytes("C:\\Jeux\\Zoé ✓\\g.exe", uni)),
              "C:\\Jeux\\Zoé ✓\\g.exe");
    LinkOptions suffix;
    suffix.common_suffix = "Game\\g.exe";
    EXPECT_EQ(parse_shell_link_target(shell_link_bytes("C:\\Jeux", suffix)), "C:\\Jeux\\Game\\g.exe");
}

TEST(ShellLink, TruncatedOrHostileBytesGiveNoValue) {
    const std::string good = shell_link_bytes("C:\\Jeux\\g.exe", LinkOptions{true, true, ""});
    ASSERT_TRUE(parse_shell_link_target(good));
    // Every truncation is refused or still parsed, never read past its end.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::string cut = good.substr(0, n);
        (void)parse_shell_link_target(cut);
    }
    EXPECT_FALSE(parse_shell_link_target(good.substr(0, 0x4C)));
    // Offsets pointing outside LinkInfo, a huge LinkInfo size, a wrong class id.
    const size_t info = 0x4C + 2 + 22;
    std::string bad = good;
    bad[info + 28] = '\xFF';
    bad[info + 29] = '\xFF';
    EXPECT_FALSE(parse_shell_link_target(bad));
    bad = good;
    bad[info + 3] = '\x7F';
    EXPECT_FALSE(parse_shell_link_target(bad));
    bad = good;
    bad[5] = 0;
    EXPECT_FALSE(parse_shell_link_target(bad));
    // An unterminated base path: the string runs to the end of the block.
    std::string noterm = shell_link_bytes("C:\\x", LinkOptions{false, false, ""});
    const size_t base_off = 0x4C + 0x1C + 0x11;
    for (size_t i = base_off; i < noterm.size(); ++i) noterm[i] = 'A';
    EXPECT_FALSE(parse_shell_link_target(noterm));
    EXPECT_FALSE(parse_shell_link_target(std::string(4096, '\0')));
}

TEST(ShellLink, ReadShellLinkMapsThroughTheDriveTable) {
    TestEnv env;
    DriveFixture drives(env);
    fs::create_directories(drives.c("Games"));
    write_shell_link(env.root() / "g.lnk", "C:\\Games\\g.exe");
    write_shell_link(env.root() / "q.lnk", "Q:\\Games\\g.exe");
    write_text(env.root() / "not.lnk", "hello");
    LinuxOs os;
    EXPECT_EQ(os.read_shell_link(env.root() / "g.lnk"), (drives.c("Games") / "g.exe").string());
    EXPECT_FALSE(os.read_shell_link(env.root() / "q.lnk"));
    EXPECT_FALSE(os.read_shell_link(env.root() / "not.lnk"));
    EXPECT_FALSE(os.read_shell_link(env.root() / "missing.lnk"));
}
