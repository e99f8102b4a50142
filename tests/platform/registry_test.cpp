/*
 * Checks that registry reads on Linux are answered from text files. The tests write such files
 * with RegFileWriter, as a regedit export named by ORVANTHELIS_REGISTRY or as system.reg in a Wine
 * prefix, then read keys and values back through LinuxOs. The last test gives malformed bytes
 * straight to parse_reg_file, the parser for this text. Lookups ignore letter case throughout, and
 * a missing key or value is an empty result and not an error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/linux_os.h"
#include "platform/linux/reg_file.h"
#include "support/discovery_fixtures.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan::platform;
using orvan::testing::RegFileWriter;
using orvan::testing::TestEnv;

namespace {
// Has no root, so the same path serves under both roots and in Wine's files, whose keys are
// written without one.
const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
}

TEST(Registry, RegeditExportInUtf16AndUtf8) {
    // Both encodings must give exactly the same answers, accents and the tick included.
    for (bool utf16 : {true, false}) {
        TestEnv env;
        const fs::path file = env.root() / "reg.reg";
        RegFileWriter()
            .key(std::string("HKEY_LOCAL_MACHINE\\") + kUninstall + "\\Jeu Épique")
            .sz("DisplayName", "Jeu \"Épique\" ✓")
            .sz("InstallLocation", "C:\\Games\\Épique\\")
            .expand_sz("DisplayIcon", "%ProgramFiles%\\Épique\\game.exe")
            .dword("EstimatedSize", 0x1234)
            .sz("", "défaut")
            .key(std::string("HKCU\\") + kUninstall + "\\UserGame")
            .sz("DisplayName", "User")
            .write_regedit(file, utf16);
        env.set("ORVANTHELIS_REGISTRY", file.string());
        LinuxOs os;
        const std::string key = std::string(kUninstall) + "\\Jeu Épique";
        auto subkeys = os.reg_subkeys(RegRoot::LocalMachine, kUninstall);
        ASSERT_TRUE(subkeys);
        // Only the direct child is listed, by its last name and spelled as in the file.
        EXPECT_EQ(*subkeys, std::vector<std::string>{"Jeu Épique"});
        auto name = os.reg_value(RegRoot::LocalMachine, key, "displayname");  // any case
        ASSERT_TRUE(name);
        EXPECT_EQ(name->type, RegType::String);
        EXPECT_EQ(name->text, "Jeu \"Épique\" ✓");
        EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "InstallLocation")->text, "C:\\Games\\Épique\\");
        // The case of the key is ignored beyond ASCII too: "éPIQUE" has to match "Épique".
        auto icon = os.reg_value(RegRoot::LocalMachine, "software\\MICROSOFT\\windows\\currentversion\\"
                                                        "uninstall\\JEU éPIQUE",
                                 "DisplayIcon");
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->type, RegType::ExpandString);
        EXPECT_EQ(icon->text, "%ProgramFiles%\\Épique\\game.exe");
        auto size = os.reg_value(RegRoot::LocalMachine, key, "EstimatedSize");
        ASSERT_TRUE(size);
        EXPECT_EQ(size->type, RegType::DWord);
        EXPECT_EQ(size->number, 0x1234u);
        // The empty name stands for the key's default value.
        EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "")->text, "défaut");
        // Names come in the order of the file, with the default value listed under its empty name.
        EXPECT_EQ(*os.reg_value_names(RegRoot::LocalMachine, key),
                  (std::vector<std::string>{"DisplayName", "InstallLocation", "DisplayIcon",
                                            "EstimatedSize", ""}));
        EXPECT_EQ(os.reg_value(RegRoot::CurrentUser, std::string(kUninstall) + "\\UserGame", "DisplayName")->text,
                  "User");
        // Intermediate keys exist; missing keys and values give no value.
        EXPECT_TRUE(os.reg_subkeys(RegRoot::LocalMachine, "SOFTWARE"));
        EXPECT_FALSE(os.reg_subkeys(RegRoot::LocalMachine, "SOFTWARE\\Nope"));
        EXPECT_FALSE(os.reg_value(RegRoot::LocalMachine, key, "Nope"));
        // This key exists under the local machine only; the two roots must not be mixed.
        EXPECT_FALSE(os.reg_subkeys(RegRoot::CurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Jeu Épique"));
    }
}

TEST(Registry, WinePrefixFilesAndEscapes) {
    TestEnv env;
    const fs::path prefix = env.root() / "wine";
    env.set("ORVANTHELIS_REGISTRY", std::nullopt);
    env.set("WINEPREFIX", prefix.string());
    // The good values come first and the damaged lines last, all in one key, so a bad line is
    // shown not to spoil its neighbours.
    RegFileWriter()
        .key(std::string(kUninstall) + "\\Rockstar")
        .sz("DisplayName", "Grand Theft Auto V — Édition")
        .expand_sz("InstallLocation", "C:\\Program Files\\Rockstar Games\\GTAV")
        .dword("NoModify", 1)
        .raw("\"Multi\"=str(7):\"a\\0b\\0\"")
        .raw("\"Bin\"=hex:01,02,\\")
        .raw("  03")
        .raw("\"Qw\"=hex(b):01,00,00,00,00,00,00,00")
        .raw("\"Tab\"=\"x\\ty\\\\z\\x00e9\"")
        .raw("\"Broken\"=\"never closed")
        .raw("\"AlsoBroken\"=dword:xyz")
        .raw("garbage line")
        .write_wine(prefix / "system.reg");
    LinuxOs os;
    const std::string key = std::string(kUninstall) + "\\Rockstar";
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "DisplayName")->text, "Grand Theft Auto V — Édition");
    auto loc = os.reg_value(RegRoot::LocalMachine, key, "InstallLocation");
    EXPECT_EQ(loc->type, RegType::ExpandString);
    EXPECT_EQ(loc->text, "C:\\Program Files\\Rockstar Games\\GTAV");
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "NoModify")->number, 1u);
    // Each string ends with \0, so "a\0b\0" gives two strings and no empty third one.
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "Multi")->multi, (std::vector<std::string>{"a", "b"}));
    // The backslash at the end of the line continues the value on the next, so the 03 there
    // belongs to the same three bytes.
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "Bin")->bytes, std::string("\x01\x02\x03"));
    // The eight bytes are read with the lowest first: 01 followed by seven zeros is 1.
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "Qw")->number, 1u);
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, key, "Tab")->text, "x\ty\\zé");
    // A string without its closing quote and a number that is not hexadecimal are dropped: the
    // value is absent, not empty or zero.
    EXPECT_FALSE(os.reg_value(RegRoot::LocalMachine, key, "Broken"));
    EXPECT_FALSE(os.reg_value(RegRoot::LocalMachine, key, "AlsoBroken"));
    // user.reg is absent: HKCU has nothing, and nothing fails.
    EXPECT_FALSE(os.reg_subkeys(RegRoot::CurrentUser, "SOFTWARE"));

    // A change of the file is seen on the next read.
    RegFileWriter()
        .key(std::string(kUninstall) + "\\Other")
        .sz("DisplayName", "Autre jeu plus long")
        .write_wine(prefix / "system.reg");
    // The same LinuxOs is asked again. Rockstar must be gone, so the new content replaces the old
    // and is not added to it.
    EXPECT_EQ(*os.reg_subkeys(RegRoot::LocalMachine, kUninstall), std::vector<std::string>{"Other"});
}

TEST(Registry, HostileBytesNeverCrash) {
    const std::string samples[] = {
        "",
        "\xFF\xFE",
        "\xFF\xFE\x00",
        "\xFF\xFE[\x00\xD8\x00",  // lone surrogate, odd length
        "WINE REGISTRY Version 2\n[unterminated\\",
        "WINE REGISTRY Version 2\n[A\\\\B]\n\"v\"=hex(ffffffffffffffffff):00\n\"w\"=hex(2):zz\n\"x\"=\"\\x",
        "REGEDIT4\n[]\n[\\\\\\]\n\"a\"=\"b\"\n@\n\"c\"\n=\n[-HKEY_LOCAL_MACHINE\\X]\n\"d\"=\"e\"\n",
        std::string(100000, '['),
    };
    for (const auto& s : samples) {
        auto hive = parse_reg_file(s);
        // Whatever the input, even an empty one, the parser gives back a hive; damage only means
        // that less is found in it.
        ASSERT_TRUE(hive);
    }
    auto hive = parse_reg_file("WINE REGISTRY Version 2\n[A\\\\B]\n\"v\"=\"1\"\n");
    // The file doubles the backslash between keys, so [A\\B] is the path A\B, found here in lower
    // case.
    ASSERT_TRUE(hive->find("a\\b"));
    EXPECT_EQ(hive->find("A\\B")->value("V")->text, "1");
}
