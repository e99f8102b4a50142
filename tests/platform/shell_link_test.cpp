#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/linux_os.h"
#include "platform/linux/shell_link_format.h"
#include "platform/linux/wine_prefix.h"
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

namespace {

std::string lnk_fixture(const std::string& name) {
    return read_text(fs::path(ORVAN_TEST_FIXTURES_DIR) / "lnk" / name);
}

// The variables as the Windows of the drive table gives them.
ShellLinkReading windows_reading(const LinuxOs& os, unsigned code_page = 1252) {
    ShellLinkReading r;
    r.ansi_code_page = code_page;
    r.variable = [&os](std::string_view name) { return windows_variable(os, name); };
    return r;
}

// Every prefix of `bytes` is refused with a reason or parsed, never read past its end.
void expect_truncations_safe(const std::string& bytes, const ShellLinkReading& reading) {
    for (size_t n = 0; n < bytes.size(); ++n) {
        const auto r = parse_shell_link(std::string_view(bytes).substr(0, n), reading);
        EXPECT_TRUE(r.path || !r.error.empty()) << n;
    }
}

// The ID list of C:\<folder>\<file>, every name with a UTF-16 form.
std::string id_list_to(const std::string& folder, const std::string& file, unsigned version = 9) {
    return id_computer() + id_drive('C') + id_file_entry("FOLDER~1", folder, true, version) +
           id_file_entry("FILE~1.EXE", file, false, version);
}

}  // namespace

TEST(ShellLink, LinksWrittenByTheShellLinkApi) {
    TestEnv env;
    LinuxOs os;
    const auto reading = windows_reading(os);
    // unicode.lnk holds "C:\????\??\???.exe" in its LinkInfo: only its item names are exact.
    const struct {
        const char* file;
        const char* target;
    } cases[] = {
        {"plain.lnk", "C:\\Games\\Plain\\game.exe"},
        {"strings.lnk", "C:\\Games\\Strings\\launch.exe"},
        {"unicode.lnk", "C:\\Игры\\東方\\ゲーム.exe"},
    };
    for (const auto& c : cases) {
        const std::string bytes = lnk_fixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(parse_shell_link(bytes, reading).path, c.target) << c.file;
        expect_truncations_safe(bytes, reading);
    }
    DriveFixture drives(env);
    const fs::path game = drives.c("Игры/東方/ゲーム.exe");
    fs::create_directories(game.parent_path());
    write_text(game, "");
    fs::copy_file(fs::path(ORVAN_TEST_FIXTURES_DIR) / "lnk" / "unicode.lnk", env.root() / "u.lnk");
    EXPECT_EQ(os.read_shell_link(env.root() / "u.lnk"), game.string());
}

TEST(ShellLink, EveryBlockKindNamesTheTarget) {
    TestEnv env;
    env.set("PROGRAMFILES", std::nullopt);
    env.set("WINDIR", std::nullopt);
    LinuxOs os;
    const auto reading = windows_reading(os);
    const std::string old_info = link_info_local("C:\\Ancien\\old.exe", "", true);
    const std::string cyrillic_info = link_info_local("C:\\\xC8\xE3\xF0\xFB\\g.exe", "", false, true);
    const struct {
        const char* what;
        LinkParts parts;
        std::optional<std::string> target;
    } cases[] = {
        {"ID list, version 9 names", {0, id_list_to("Jeux vidéo", "Ведьмак.exe"), "", "", ""},
         "C:\\Jeux vidéo\\Ведьмак.exe"},
        {"ID list, version 3 names", {0, id_list_to("Zoé", "z.exe", 3), "", "", ""}, "C:\\Zoé\\z.exe"},
        {"ID list, version 8 names", {0, id_list_to("Zoé", "z.exe", 8), "", "", ""}, "C:\\Zoé\\z.exe"},
        {"ID list from the drive", {0, id_drive('D') + id_file_entry("g.exe", "", false), "", "", ""},
         "D:\\g.exe"},
        {"ID list of a drive alone", {0, id_computer() + id_drive('E'), "", "", ""}, "E:\\"},
        {"ID list of a shell folder", {0, id_computer(), "", "", ""}, std::nullopt},
        {"env block, UTF-16", {0, "", "", "", env_block("", "%windir%\\system32\\notepad.exe")},
         "C:\\windows\\system32\\notepad.exe"},
        {"env block, 8-bit, after string data",
         {0, "", "", "-fullscreen", env_block("%ProgramFiles%\\Jeu\\run.exe", "")},
         "C:\\Program Files\\Jeu\\run.exe"},
        {"env block beats ID list and LinkInfo",
         {0, id_list_to("Autre", "a.exe"), old_info, "", env_block("", "%SystemDrive%\\Jeux\\e.exe")},
         "C:\\Jeux\\e.exe"},
        {"env block with an unknown variable falls back",
         {0, id_list_to("Jeux", "j.exe"), "", "", env_block("", "%NOPE%\\x.exe")}, "C:\\Jeux\\j.exe"},
        {"ID list beats LinkInfo", {0, id_list_to("Nouveau", "new.exe"), old_info, "", ""},
         "C:\\Nouveau\\new.exe"},
        {"UTF-16 LinkInfo beats 8-bit item names",
         {0, id_computer() + id_drive('C') + id_file_entry("\xC8\xE3\xF0\xFB", "", true), old_info, "", ""},
         "C:\\Ancien\\old.exe"},
        {"mapped network drive", {0, "", link_info_network("\\\\serveur\\partage", "Z:", "Jeux\\g.exe"), "", ""},
         "Z:\\Jeux\\g.exe"},
        {"network share without a drive",
         {0, "", link_info_network("\\\\serveur\\partage", "", "Jeux\\g.exe"), "", ""},
         "\\\\serveur\\partage\\Jeux\\g.exe"},
        {"force no link info", {0x100, id_list_to("Nouveau", "new.exe"), old_info, "", ""},
         "C:\\Nouveau\\new.exe"},
        {"force no link info, LinkInfo alone", {0x100, "", old_info, "", ""}, std::nullopt},
        {"8-bit LinkInfo alone", {0, "", cyrillic_info, "", ""}, "C:\\Èãðû\\g.exe"},
    };
    for (const auto& c : cases) {
        const std::string bytes = link_bytes(c.parts);
        const auto r = parse_shell_link(bytes, reading);
        EXPECT_EQ(r.path, c.target) << c.what;
        if (!r.path) {
            EXPECT_FALSE(r.error.empty()) << c.what;
        }
        expect_truncations_safe(bytes, reading);
    }
    // Without variable values, an environment-string target names nothing.
    EXPECT_FALSE(parse_shell_link_target(link_bytes({0, "", "", "", env_block("", "%windir%\\n.exe")})));
}

TEST(ShellLink, EightBitNamesUseTheConfiguredCodePage) {
    TestEnv env;
    DriveFixture drives(env);
    const fs::path game = drives.c("Игры/игра.exe");
    fs::create_directories(game.parent_path());
    write_text(game, "");
    // "C:\Игры\игра.exe" in code page 1251, with no UTF-16 form anywhere.
    write_text(env.root() / "ru.lnk",
               link_bytes({0, "", link_info_local("C:\\\xC8\xE3\xF0\xFB\\\xE8\xE3\xF0\xE0.exe", "", false, true),
                           "", ""}));
    LinuxOs os;
    EXPECT_EQ(os.read_shell_link(env.root() / "ru.lnk"), (drives.c("Èãðû") / "èãðà.exe").string());
    env.set("ORVANTHELIS_ANSI_CODEPAGE", "1251");
    EXPECT_EQ(os.read_shell_link(env.root() / "ru.lnk"), game.string());

    // Item names of a machine in code page 936 ("游戏"), and a byte 936 does not define.
    ShellLinkReading gbk;
    gbk.ansi_code_page = 936;
    const std::string items = id_drive('C') + id_file_entry("\xD3\xCE\xCF\xB7", "", true) +
                              id_file_entry("g\xFF.exe", "", false);
    EXPECT_EQ(parse_shell_link_target(link_bytes({0, items, "", "", ""}), gbk), "C:\\游戏\\g\uFFFD.exe");

    const struct {
        std::optional<std::string> setting;
        unsigned page;
    } settings[] = {{std::nullopt, 1252}, {"1251", 1251}, {"cp936", 936}, {"Windows-1250", 1250},
                    {"", 1252},           {"russe", 1252}, {"0", 1252},   {"99999999999", 1252}};
    for (const auto& s : settings) {
        env.set("ORVANTHELIS_ANSI_CODEPAGE", s.setting);
        EXPECT_EQ(ansi_code_page(os), s.page) << s.setting.value_or("(unset)");
    }
    // A code page this system can't convert reads as 1252.
    EXPECT_EQ(decode_code_page("\xC8", 4242), "È");
}

TEST(ShellLink, WindowsVariablesOfTheDriveTable) {
    TestEnv env;
    for (const char* name : {"WINDIR", "PROGRAMFILES", "USERPROFILE", "APPDATA", "SystemDrive"})
        env.set(name, std::nullopt);
    env.set("USER", "zoe");
    LinuxOs os;
    const struct {
        const char* name;
        std::optional<std::string> value;
    } defaults[] = {
        {"windir", "C:\\windows"},
        {"SYSTEMROOT", "C:\\windows"},
        {"ProgramFiles", "C:\\Program Files"},
        {"programfiles(x86)", "C:\\Program Files (x86)"},
        {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
        {"ProgramData", "C:\\ProgramData"},
        {"USERPROFILE", "C:\\users\\zoe"},
        {"AppData", "C:\\users\\zoe\\AppData\\Roaming"},
        {"LOCALAPPDATA", "C:\\users\\zoe\\AppData\\Local"},
        {"NOPE", std::nullopt},
    };
    for (const auto& d : defaults) EXPECT_EQ(windows_variable(os, d.name), d.value) << d.name;
    // The process's value counts when it is a Windows path; a path of this system does not.
    env.set("PROGRAMFILES", "D:\\Apps");
    EXPECT_EQ(windows_variable(os, "ProgramFiles"), "D:\\Apps");
    env.set("PROGRAMFILES", "/opt/apps");
    EXPECT_EQ(windows_variable(os, "ProgramFiles"), "C:\\Program Files");
}

TEST(ShellLink, MappedDriveAndEnvironmentTargetsReachTheDriveTable) {
    TestEnv env;
    env.set("WINDIR", std::nullopt);
    DriveFixture drives(env, "CZ");
    fs::create_directories(drives.c("windows/system32"));
    fs::create_directories(drives.drive('Z') / "Jeux");
    write_text(env.root() / "env.lnk", link_bytes({0, "", "", "", env_block("", "%WinDir%\\System32\\notepad.exe")}));
    write_text(env.root() / "net.lnk",
               link_bytes({0, "", link_info_network("\\\\serveur\\partage", "Z:", "Jeux\\g.exe"), "", ""}));
    write_text(env.root() / "unc.lnk",
               link_bytes({0, "", link_info_network("\\\\serveur\\partage", "", "Jeux\\g.exe"), "", ""}));
    LinuxOs os;
    EXPECT_EQ(os.read_shell_link(env.root() / "env.lnk"), (drives.c("windows/system32") / "notepad.exe").string());
    EXPECT_EQ(os.read_shell_link(env.root() / "net.lnk"), (drives.drive('Z') / "Jeux" / "g.exe").string());
    EXPECT_FALSE(os.read_shell_link(env.root() / "unc.lnk"));  // a share has no drive here
}

TEST(ShellLink, HostileBlocksAreRefusedWithAReason) {
    const auto set16 = [](std::string& b, size_t off, std::uint32_t v) {
        b[off] = static_cast<char>(v & 0xFF);
        b[off + 1] = static_cast<char>(v >> 8);
    };
    const std::string items = id_list_to("Jeux", "j.exe");
    const std::string good = link_bytes({0, items, "", "", ""});
    ASSERT_TRUE(parse_shell_link_target(good));
    const size_t first_item = 0x4C + 2;
    const size_t file_item = first_item + id_computer().size() + id_drive('C').size();

    std::vector<std::pair<const char*, std::string>> bad;
    std::string b = good;
    set16(b, 0x4C, 0xFFFF);  // ID list larger than the file
    bad.emplace_back("ID list size", b);
    b = good;
    set16(b, first_item, 0x7FFF);  // item larger than its list
    bad.emplace_back("item size", b);
    b = good;
    set16(b, first_item, 2);  // an item too small to hold its type
    bad.emplace_back("tiny item", b);
    b = good;
    const size_t cut = id_file_entry("FOLDER~1", "Jeux", true).size() - 16;
    set16(b, file_item, 16);  // file entry cut inside its name
    b.erase(file_item + 16, cut);
    set16(b, 0x4C, static_cast<std::uint32_t>(items.size() + 2 - cut));
    bad.emplace_back("unterminated item name", b);
    b = link_bytes({0, "", "", "", env_block("", "%windir%\\n.exe")});
    b[0x4C] = 0x10;  // environment block of the wrong size
    bad.emplace_back("env block size", b);
    b = link_bytes({0, "", "", "", env_block("", "%windir%\\n.exe")});
    b[0x4C + 1] = 0x7F;  // extra-data block past the end
    bad.emplace_back("extra data size", b);
    b = link_bytes({0, "", "", "-x", ""});
    set16(b, 0x4C, 0x4000);  // string data past the end
    bad.emplace_back("string data", b);
    b = link_bytes({0, "", link_info_network("\\\\s\\p", "Z:", "g.exe"), "", ""});
    b[0x4C + 20] = '\x70';  // network block outside LinkInfo
    bad.emplace_back("network offset", b);
    b = link_bytes({0, "", link_info_network("\\\\s\\p", "Z:", "g.exe"), "", ""});
    b[0x4C + 0x1C + 12] = '\x60';  // device name outside the network block
    bad.emplace_back("device offset", b);

    LinuxOs os;
    for (const auto& [what, bytes] : bad) {
        const auto r = parse_shell_link(bytes, windows_reading(os));
        EXPECT_FALSE(r.path) << what;
        EXPECT_FALSE(r.error.empty()) << what;
    }
}
