#include <gtest/gtest.h>

#include <io.h>

#include <algorithm>
#include <fstream>

#include "platform/path_text.h"
#include "platform/processors.h"
#include "platform/quit_signals.h"
#include "platform/windows/wide.h"
#include "platform/windows/win_fixture.h"

namespace fs = std::filesystem;
using namespace orvan::platform;
using orvan::testing::WinScratch;

TEST(WinSystem, EnvironmentIsUtf8BothWays) {
    WindowsOs os;
    ASSERT_TRUE(os.setenv("ORVAN_TEST_É", "Hélène ✓"));
    EXPECT_EQ(os.getenv("ORVAN_TEST_É"), "Hélène ✓");
    wchar_t raw[64];
    ASSERT_GT(GetEnvironmentVariableW(L"ORVAN_TEST_\u00c9", raw, 64), 0u);  // the Win32 block sees it
    EXPECT_EQ(std::wstring(raw), L"H\u00e9l\u00e8ne \u2713");
    ASSERT_TRUE(os.unsetenv("ORVAN_TEST_É"));
    EXPECT_FALSE(os.getenv("ORVAN_TEST_É"));
}

// A French user name in the profile path: folders come back as paths that open.
TEST(WinSystem, HomeAndKnownFolders) {
    WinScratch s;
    WindowsOs os;
    const fs::path profile = s.dir() / utf8_to_path("Hélène");
    fs::create_directories(profile);
    const auto saved = os.getenv("USERPROFILE");
    os.setenv("USERPROFILE", path_to_utf8(profile));
    auto home = os.home_dir();
    ASSERT_TRUE(home);
    EXPECT_TRUE(fs::is_directory(*home));
    EXPECT_EQ(path_to_utf8(*home), path_to_utf8(profile));
    if (saved) os.setenv("USERPROFILE", *saved);
    for (auto f : {KnownFolder::Desktop, KnownFolder::Documents, KnownFolder::Pictures, KnownFolder::LocalAppData,
                   KnownFolder::RoamingAppData}) {
        auto p = os.known_folder(f);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->is_absolute()) << path_to_utf8(*p);
    }
    EXPECT_NE(os.known_folder(KnownFolder::LocalAppData), os.known_folder(KnownFolder::RoamingAppData));
}

TEST(WinSystem, IdentityAndDescription) {
    WindowsOs os;
    EXPECT_EQ(os.executable_path().filename(), "platform_tests.exe");
    EXPECT_EQ(os.process_id(), static_cast<long>(GetCurrentProcessId()));
    EXPECT_EQ(os.platform_description().rfind("Windows-", 0), 0u) << os.platform_description();
    EXPECT_TRUE(os.set_app_user_model_id("OrvanThelis.Launcher"));
    os.set_current_thread_name("scan-é");  // must not fail or crash
    EXPECT_GE(usable_processors(), 1u);
}

TEST(WinSystem, DrivesAndWindowsPaths) {
    WindowsOs os;
    const auto roots = os.drive_roots();
    EXPECT_NE(std::find(roots.begin(), roots.end(), "C:/"), roots.end());
    for (const auto& r : roots) EXPECT_NE(r, "Z:/") << "the host's files must not be reachable";
    EXPECT_EQ(path_to_utf8(*os.from_windows_path("c:\\Program Files\\Jeu é")), "c:\\Program Files\\Jeu é");
    EXPECT_TRUE(os.from_windows_path("C:"));
    EXPECT_TRUE(os.from_windows_path("\\\\serveur\\partage\\jeu.exe"));
    EXPECT_FALSE(os.from_windows_path("Q:/absent"));
    EXPECT_FALSE(os.from_windows_path("relatif\\jeu.exe"));
    EXPECT_FALSE(os.from_windows_path(""));
}

TEST(WinSystem, QuitPipeIsStableAndDrainsWithoutWaiting) {
    const int fd = install_quit_signal_pipe();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(install_quit_signal_pipe(), fd);
    drain_quit_signal_pipe(fd);  // nothing pending: returns at once
    // A console event writes one byte (the handler runs on a thread of its own); a drain takes it.
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) GTEST_SKIP() << "no console to send the event to";
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD avail = 0;
    for (int i = 0; i < 200 && avail == 0; ++i) {
        Sleep(10);
        PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr);
    }
    EXPECT_EQ(avail, 1u);
    drain_quit_signal_pipe(fd);
    PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr);
    EXPECT_EQ(avail, 0u);
}

// A fatal fault writes its kind and the faulting thread's stack, then still ends the process.
TEST(WinSystem, FatalFaultWritesTheStack) {
    WinScratch s;
    const fs::path crasher = orvan::testing::recorder_exe().parent_path() / "orvan_crasher.exe";
    struct Case {
        const char* how;
        const char* first_line;
    };
    for (const Case& c : {Case{"segv", "Fatal error: EXCEPTION_ACCESS_VIOLATION (violation d'accès), code 0xc0000005"},
                          Case{"div", "Fatal error: EXCEPTION_INT_DIVIDE_BY_ZERO (division par zéro), code 0xc0000094"},
                          Case{"abort", "Fatal error: abort (abandon)"}}) {
        SCOPED_TRACE(c.how);
        const fs::path dump = s.dir() / (std::string(c.how) + ".dump");
        std::wstring line = quote_windows_argument(crasher.wstring()) + L" " +
                            quote_windows_argument(dump.wstring()) + L" " + win::widen(c.how);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        EXPECT_NE(code, 0u);
        std::ifstream in(dump, std::ios::binary);
        std::string first, blank, thread, frame;
        std::getline(in, first);
        std::getline(in, blank);
        std::getline(in, thread);
        std::getline(in, frame);
        EXPECT_EQ(first, c.first_line);
        EXPECT_EQ(thread.rfind("Thread ", 0), 0u) << thread;
        EXPECT_NE(thread.find("(most recent call first, faulting thread):"), std::string::npos) << thread;
        EXPECT_EQ(frame.rfind("  #0 0x", 0), 0u) << frame;
    }
}
