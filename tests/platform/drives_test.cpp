/*
 * Checks how Windows drive letters and paths are mapped onto Linux folders. Each test builds a
 * folder tree in its own TestEnv, points ORVANTHELIS_DRIVES or WINEPREFIX at it, then asks LinuxOs
 * for the list of drives and for the translation of single paths. The drive table in the variable
 * comes before the links of a Wine prefix, and the prefix defaults to one in the home folder. The
 * environment is shared state: a LinuxOs that already exists follows a later change of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/linux_os.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using orvan::platform::LinuxOs;
using orvan::testing::TestEnv;

TEST(Drives, EnvironmentTableWinsAndListsExistingDrivesInLetterOrder) {
    TestEnv env;
    fs::create_directories(env.root() / "d");
    fs::create_directories(env.root() / "c");
    // A prefix that would give other drives: the variable wins over it.
    fs::create_directories(env.root() / "prefix" / "dosdevices");
    fs::create_directory_symlink(env.root() / "c", env.root() / "prefix" / "dosdevices" / "z:");
    env.set("WINEPREFIX", (env.root() / "prefix").string());
    // The table mixes a lower-case letter, spaces around a name and an entry without "=", to show
    // that C and D are still read.
    env.set("ORVANTHELIS_DRIVES", "d=" + (env.root() / "d").string() + "; C = " +
                                      (env.root() / "c").string() + ";E=" +
                                      (env.root() / "missing").string() + ";junk;F=relative");
    LinuxOs os;
    // E is left out here because its folder does not exist, though its paths still map below.
    EXPECT_EQ(os.drive_roots(), (std::vector<std::string>{"C:/", "D:/"}));
    EXPECT_EQ(os.from_windows_path("c:\\Games\\X.exe"), env.root() / "c" / "Games" / "X.exe");
    EXPECT_EQ(os.from_windows_path("D:/"), env.root() / "d");
    // A mapped drive whose folder is missing still maps; unknown drives and other forms do not.
    EXPECT_TRUE(os.from_windows_path("E:/x").has_value());
    // Z exists only as a link in the prefix, which the table overrides.
    EXPECT_FALSE(os.from_windows_path("Z:/x"));
    EXPECT_FALSE(os.from_windows_path("\\\\server\\share"));
    EXPECT_FALSE(os.from_windows_path("relative\\path"));
}

TEST(Drives, WinePrefixDosdevicesLinks) {
    TestEnv env;
    const fs::path prefix = env.root() / "wine";
    fs::create_directories(prefix / "drive_c" / "Program Files");
    fs::create_directories(prefix / "dosdevices");
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    fs::create_directory_symlink(env.root(), prefix / "dosdevices" / "z:");
    // The target does not exist, so y: must be missing from the list.
    fs::create_directory_symlink(env.root() / "gone", prefix / "dosdevices" / "y:");
    env.set("ORVANTHELIS_DRIVES", std::nullopt);
    env.set("WINEPREFIX", prefix.string());
    LinuxOs os;
    EXPECT_EQ(os.drive_roots(), (std::vector<std::string>{"C:/", "Z:/"}));
    // The result goes through drive_c and not through dosdevices/c:, so the link has been
    // resolved.
    EXPECT_EQ(os.from_windows_path("C:\\Program Files\\Foo"), prefix / "drive_c" / "Program Files" / "Foo");

    // Without WINEPREFIX the prefix is ~/.wine.
    env.set("WINEPREFIX", std::nullopt);
    fs::create_directories(env.home() / ".wine" / "dosdevices");
    fs::create_directory_symlink(prefix / "drive_c", env.home() / ".wine" / "dosdevices" / "d:");
    EXPECT_EQ(os.drive_roots(), (std::vector<std::string>{"D:/"}));
}

TEST(Drives, WindowsPathsIgnoreLetterCaseAndStayOnTheirDrive) {
    TestEnv env;
    const fs::path c = env.root() / "c";
    fs::create_directories(c / "Program Files (x86)" / "Steam");
    env.set("ORVANTHELIS_DRIVES", "C=" + c.string());
    LinuxOs os;
    // Existing components are found whatever their case; missing ones are kept as written.
    EXPECT_EQ(os.from_windows_path("C:/PROGRAM FILES (X86)/steam/NewDir"),
              c / "Program Files (x86)" / "Steam" / "NewDir");
    // ".." never climbs above the drive's root.
    EXPECT_EQ(os.from_windows_path("C:\\..\\..\\etc\\passwd"), c / "etc" / "passwd");
    // "." is dropped and ".." cancels b, which leaves a/c, even though none of these folders
    // exist.
    EXPECT_EQ(os.from_windows_path("C:\\a\\.\\b\\..\\c"), c / "a" / "c");
}
