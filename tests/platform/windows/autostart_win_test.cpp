#include <gtest/gtest.h>

#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>

#include "platform/path_text.h"
#include "platform/windows/com.h"
#include "platform/windows/win_fixture.h"

namespace fs = std::filesystem;
using namespace orvan::platform;
using orvan::testing::utf16_bytes;
using orvan::testing::WinScratch;

namespace {

constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// APPDATA pointed at a scratch folder and the user's Run value "OrvanThelis" cleared, both
// put back at the end; a program and an icon with a space and an "é" in their folder.
class WinAutostart : public ::testing::Test {
protected:
    void SetUp() override {
        m_appdata = os.getenv("APPDATA");
        m_run = os.reg_value(RegRoot::CurrentUser, kRun, "OrvanThelis");
        os.reg_delete_value(RegRoot::CurrentUser, kRun, "OrvanThelis");
        point_appdata_at(s.dir() / "Roaming");
        entry.program = s.dir() / utf8_to_path("Orvan é") / "orvanthelis.exe";
        touch(entry.program);
        icon = entry.program.parent_path() / "OrvanThelis_Folder_Neon.png";
        touch(icon);
    }
    void TearDown() override {
        if (m_appdata) os.setenv("APPDATA", *m_appdata);
        else os.unsetenv("APPDATA");
        os.reg_delete_value(RegRoot::CurrentUser, kRun, "OrvanThelis");
        if (m_run) os.reg_set_value(RegRoot::CurrentUser, kRun, "OrvanThelis", *m_run);
    }
    void point_appdata_at(const fs::path& dir) { ASSERT_TRUE(os.setenv("APPDATA", path_to_utf8(dir))); }
    fs::path shortcut(const fs::path& roaming) const {
        return roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" / "OrvanThelis.lnk";
    }
    std::optional<RegValue> run_value() const { return os.reg_value(RegRoot::CurrentUser, kRun, "OrvanThelis"); }

    WinScratch s;
    WindowsOs os;
    AutostartEntry entry;
    fs::path icon;

private:
    std::optional<std::string> m_appdata;
    std::optional<RegValue> m_run;
};

struct LinkFields {
    std::string workdir, icon;
};

LinkFields link_fields(const fs::path& link) {
    win::ComScope com;
    win::ComPtr<IShellLinkW> sl;
    win::ComPtr<IPersistFile> pf;
    LinkFields out;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, sl.put_void())) ||
        FAILED(sl->QueryInterface(IID_IPersistFile, pf.put_void())) || FAILED(pf->Load(link.wstring().c_str(), STGM_READ)))
        return out;
    wchar_t buf[MAX_PATH] = {};
    if (SUCCEEDED(sl->GetWorkingDirectory(buf, MAX_PATH))) out.workdir = path_to_utf8(fs::path(buf));
    int index = -1;
    buf[0] = L'\0';
    if (SUCCEEDED(sl->GetIconLocation(buf, MAX_PATH, &index))) out.icon = path_to_utf8(fs::path(buf));
    return out;
}

}  // namespace

TEST_F(WinAutostart, EnablingMakesTheStartupShortcutAndDisablingRemovesIt) {
    const fs::path link = shortcut(s.dir() / "Roaming");
    EXPECT_FALSE(os.is_autostart_enabled());
    for (const bool with_icon : {true, false}) {
        SCOPED_TRACE(with_icon ? "icon given" : "executable's own icon");
        entry.icon = with_icon ? icon : fs::path();
        const OpResult on = os.set_autostart_enabled(true, entry);
        ASSERT_TRUE(on.ok) << on.error;
        ASSERT_TRUE(fs::is_regular_file(link));
        EXPECT_FALSE(run_value()) << "a shortcut and a Run value from one call";
        EXPECT_TRUE(os.is_autostart_enabled());
        const auto target = os.read_shell_link(link);
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, path_to_utf8(entry.program));
        const LinkFields f = link_fields(link);
        EXPECT_EQ(f.workdir, path_to_utf8(entry.program.parent_path()));
        EXPECT_EQ(f.icon, path_to_utf8(with_icon ? icon : entry.program));

        const OpResult off = os.set_autostart_enabled(false, entry);
        ASSERT_TRUE(off.ok) << off.error;
        EXPECT_FALSE(fs::exists(link));
        EXPECT_FALSE(os.is_autostart_enabled());
    }
}

// A file where the Startup folder's parent should be: no shortcut can be saved.
TEST_F(WinAutostart, TheQuotedProgramGoesToTheRunValueWhenNoShortcutCanBeMade) {
    touch(s.dir() / "blocked");
    point_appdata_at(s.dir() / "blocked");
    const OpResult on = os.set_autostart_enabled(true, entry);
    ASSERT_TRUE(on.ok) << on.error;
    const auto v = run_value();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, RegType::String);
    EXPECT_EQ(v->text, "\"" + path_to_utf8(entry.program) + "\"");
    EXPECT_TRUE(os.is_autostart_enabled());

    const OpResult off = os.set_autostart_enabled(false, entry);
    ASSERT_TRUE(off.ok) << off.error;
    EXPECT_FALSE(run_value());
    EXPECT_FALSE(os.is_autostart_enabled());
    // Nothing left to remove is no error.
    EXPECT_TRUE(os.set_autostart_enabled(false, entry).ok);
}

// Entries left by earlier runs or other programs, written directly.
TEST_F(WinAutostart, StateReadBackFromEitherEntryAndBothRemoved) {
    const fs::path link = shortcut(s.dir() / "Roaming");
    const auto hkcu_run = [&](const std::string& data) {
        s.reg_write(HKEY_CURRENT_USER, kRun, "OrvanThelis", REG_SZ, utf16_bytes(data));
    };
    hkcu_run("");
    EXPECT_FALSE(os.is_autostart_enabled()) << "empty Run data counts as off";
    hkcu_run("\"C:\\Jeux\\orvanthelis.exe\"");
    EXPECT_TRUE(os.is_autostart_enabled());
    os.reg_delete_value(RegRoot::CurrentUser, kRun, "OrvanThelis");
    touch(link);  // any file by that name, even one that is not a link
    EXPECT_TRUE(os.is_autostart_enabled());

    hkcu_run("\"C:\\Jeux\\orvanthelis.exe\"");
    const OpResult off = os.set_autostart_enabled(false, entry);
    ASSERT_TRUE(off.ok) << off.error;
    EXPECT_FALSE(fs::exists(link));
    EXPECT_FALSE(run_value());
    EXPECT_FALSE(os.is_autostart_enabled());
}

// APPDATA unset: the Startup folder below the home folder's AppData\Roaming.
TEST_F(WinAutostart, WithoutAppDataTheShortcutGoesBelowTheHomeFolder) {
    const auto saved_profile = os.getenv("USERPROFILE");
    const fs::path home = s.dir() / utf8_to_path("Hélène");
    fs::create_directories(home);
    os.setenv("USERPROFILE", path_to_utf8(home));
    os.unsetenv("APPDATA");
    const OpResult on = os.set_autostart_enabled(true, entry);
    EXPECT_TRUE(on.ok) << on.error;
    EXPECT_TRUE(fs::is_regular_file(shortcut(home / "AppData" / "Roaming")));
    EXPECT_TRUE(os.set_autostart_enabled(false, entry).ok);
    EXPECT_FALSE(fs::exists(shortcut(home / "AppData" / "Roaming")));
    if (saved_profile) os.setenv("USERPROFILE", *saved_profile);
}
