#include <gtest/gtest.h>

#include "platform/windows/win_fixture.h"

using namespace orvan::platform;
using orvan::testing::utf16_bytes;
using orvan::testing::WinScratch;

namespace {
std::string dword_bytes(std::uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }
std::string qword_bytes(std::uint64_t n) { return std::string(reinterpret_cast<const char*>(&n), 8); }
}  // namespace

// Values as other programs write them (RegSetValueExW), read back through the backend.
TEST(WinRegistry, ReadsEveryValueKindOfBothHives) {
    WinScratch s;
    WindowsOs os;
    const std::string key = s.reg_key() + "\\Jeu Épique";
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        s.reg_write(hive, key, "DisplayName", REG_SZ, utf16_bytes("Jeu \"Épique\" ✓"));
        s.reg_write(hive, key, "DisplayIcon", REG_EXPAND_SZ, utf16_bytes("%ProgramFiles%\\Épique\\game.exe"));
        s.reg_write(hive, key, "EstimatedSize", REG_DWORD, dword_bytes(0x1234));
        s.reg_write(hive, key, "Big", REG_QWORD, qword_bytes(0x123456789abcULL));
        s.reg_write(hive, key, "Paths", REG_MULTI_SZ, utf16_bytes("C:\\a") + utf16_bytes("D:\\é") + utf16_bytes(""));
        s.reg_write(hive, key, "Raw", REG_BINARY, std::string("\x00\x01\xff", 3));
        s.reg_write(hive, key, "", REG_SZ, utf16_bytes("défaut"));
        // Stored without its closing NUL, as some installers do.
        const std::string bare = utf16_bytes("sans fin");
        s.reg_write(hive, key, "NoNul", REG_SZ, bare.substr(0, bare.size() - 2));
    }
    for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
        SCOPED_TRACE(root == RegRoot::CurrentUser ? "HKCU" : "HKLM");
        EXPECT_EQ(*os.reg_subkeys(root, s.reg_key()), std::vector<std::string>{"Jeu Épique"});
        auto name = os.reg_value(root, key, "displayname");
        ASSERT_TRUE(name);
        EXPECT_EQ(name->type, RegType::String);
        EXPECT_EQ(name->text, "Jeu \"Épique\" ✓");
        auto icon = os.reg_value(root, key, "DisplayIcon");
        EXPECT_EQ(icon->type, RegType::ExpandString);
        EXPECT_EQ(icon->text, "%ProgramFiles%\\Épique\\game.exe");  // not expanded
        EXPECT_EQ(os.reg_value(root, key, "EstimatedSize")->type, RegType::DWord);
        EXPECT_EQ(os.reg_value(root, key, "EstimatedSize")->number, 0x1234u);
        EXPECT_EQ(os.reg_value(root, key, "Big")->number, 0x123456789abcULL);
        EXPECT_EQ(os.reg_value(root, key, "Paths")->multi, (std::vector<std::string>{"C:\\a", "D:\\é"}));
        EXPECT_EQ(os.reg_value(root, key, "Raw")->bytes, std::string("\x00\x01\xff", 3));
        EXPECT_EQ(os.reg_value(root, key, "")->text, "défaut");
        EXPECT_EQ(os.reg_value(root, key, "NoNul")->text, "sans fin");
        auto names = *os.reg_value_names(root, key);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"", "Big", "DisplayIcon", "DisplayName", "EstimatedSize", "NoNul",
                                                   "Paths", "Raw"}));
        EXPECT_FALSE(os.reg_value(root, key, "Absente"));
        EXPECT_FALSE(os.reg_subkeys(root, s.reg_key() + "\\Absente"));
        EXPECT_FALSE(os.reg_value_names(root, s.reg_key() + "\\Absente"));
    }
}

// 32-bit installers write to the 32-bit view; the scanners find those keys under WOW6432Node.
TEST(WinRegistry, The32BitViewIsReachedThroughWow6432Node) {
    WinScratch s;
    WindowsOs os;
    const std::string leaf = s.reg_key().substr(std::string("Software\\").size());
    s.reg_write(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + leaf, "Where", REG_SZ, utf16_bytes("32 bits"), KEY_WOW64_32KEY);
    s.reg_write(HKEY_LOCAL_MACHINE, "SOFTWARE\\" + leaf, "Where", REG_SZ, utf16_bytes("64 bits"), KEY_WOW64_64KEY);
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node\\" + leaf, "Where")->text, "32 bits");
    EXPECT_EQ(os.reg_value(RegRoot::LocalMachine, "SOFTWARE\\" + leaf, "Where")->text, "64 bits");
}

TEST(WinRegistry, WritesReadBackAndDeletes) {
    WinScratch s;
    WindowsOs os;
    const std::string key = s.reg_key() + "\\Run";
    RegValue v;
    v.type = RegType::String;
    v.text = "\"C:\\Jeux é\\orvanthelis.exe\" --tray";
    ASSERT_TRUE(os.reg_set_value(RegRoot::CurrentUser, key, "OrvanThelis", v).ok);
    EXPECT_EQ(os.reg_value(RegRoot::CurrentUser, key, "OrvanThelis")->text, v.text);
    RegValue multi;
    multi.type = RegType::MultiString;
    multi.multi = {"un", "deux é"};
    ASSERT_TRUE(os.reg_set_value(RegRoot::CurrentUser, key, "M", multi).ok);
    EXPECT_EQ(os.reg_value(RegRoot::CurrentUser, key, "M")->multi, multi.multi);
    ASSERT_TRUE(os.reg_delete_value(RegRoot::CurrentUser, key, "OrvanThelis").ok);
    EXPECT_FALSE(os.reg_value(RegRoot::CurrentUser, key, "OrvanThelis"));
    // Already gone, or in a key that does not exist: nothing to do.
    EXPECT_TRUE(os.reg_delete_value(RegRoot::CurrentUser, key, "OrvanThelis").ok);
    EXPECT_TRUE(os.reg_delete_value(RegRoot::CurrentUser, key + "\\Absente", "x").ok);
}
