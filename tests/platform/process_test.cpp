// The Linux shell-open and process start, on what must fail without running anything.
#include <gtest/gtest.h>

#include "platform/linux/linux_os.h"

using namespace orvan::platform;

TEST(LinuxShell, WindowsOnlyTargetsFailWithoutStartingAnything) {
    LinuxOs os;
    for (const char* t : {"ms-settings:display-hdr", "MS-SETTINGS:display", "shell:AppsFolder\\Microsoft.App_8wekyb3d8bbwe!App", ""}) {
        const auto r = os.shell_open(t);
        EXPECT_FALSE(r.ok) << t;
        EXPECT_FALSE(r.error.empty()) << t;
    }
}

TEST(LinuxProcess, WindowsProgramsNeedWineAndMissingFoldersFail) {
    EXPECT_TRUE(linux_command_line("C:/Jeux/a.EXE", {"-x"}, "/nonexistent-path").empty());
    EXPECT_EQ(linux_command_line("/usr/bin/true", {"-x", "y"}, "/nonexistent-path"),
              (std::vector<std::string>{"/usr/bin/true", "-x", "y"}));
    LinuxOs os;
    const auto r = os.start_process("/usr/bin/true", {}, "/nonexistent/folder");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("/nonexistent/folder"), std::string::npos);
}
