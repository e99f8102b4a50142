// The system text, the reset levels, the export of the preferences.
#include <gtest/gtest.h>

#include "core/options/reset.h"
#include "core/options/system.h"
#include "core/utils/json.h"
#include "core/utils/prefs.h"
#include "platform/linux/linux_os.h"
#include "support/sysinfo_fixtures.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using json::Json;
using options::ResetLevel;

TEST(SystemInfo, AFullMachineGivesEveryLineInOrder) {
    orvan::testing::TestEnv env;
    orvan::testing::write_sysinfo_root(env.root() / "sys");
    EXPECT_EQ(options::format_system_info(platform::read_system_info(env.root() / "sys")),
              "Système: Debian GNU/Linux 12 (bookworm)\n"
              "Version: 6.1.0-test  Machine: x86_64\n"
              "CPU: Test CPU @ 3.00GHz  Cœurs: 4\n"
              "GPU: Intel Corporation UHD Graphics 620 | NVIDIA Corporation GP108M\n"
              "RAM: 16.0 Go");
}

TEST(SystemInfo, MissingSourcesFallBackLineByLine) {
    orvan::testing::TestEnv env;
    const fs::path root = env.root() / "sys";
    orvan::testing::write_sysinfo_root(root);
    // No os-release: the kernel's name and release. An unnamed card: its driver and ids.
    // No cpuinfo: the CPU line's unknowns. No meminfo: no RAM line.
    fs::remove(root / "etc/os-release");
    fs::remove(root / "proc/cpuinfo");
    fs::remove(root / "proc/meminfo");
    fs::remove(root / "usr/share/misc/pci.ids");
    fs::remove_all(root / "sys/class/drm/card1");
    orvan::testing::write_text(root / "sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:5917\n");
    EXPECT_EQ(options::format_system_info(platform::read_system_info(root)),
              "Système: Linux 6.1.0-test\n"
              "Version: 6.1.0-test  Machine: x86_64\n"
              "GPU: i915 (8086:5917)");

    platform::SystemInfo cpu_only;
    cpu_only.cpu = "";
    EXPECT_EQ(options::format_system_info(cpu_only), "CPU: inconnu  Cœurs: ?");
    EXPECT_EQ(options::format_system_info(platform::read_system_info(env.root() / "empty")),
              "Infos système indisponibles.");
}

TEST(SystemInfo, TheTextComesThroughTheOsLayerFromTheOverriddenRoot) {
    orvan::testing::TestEnv env;
    orvan::testing::write_sysinfo_root(env.root() / "sys");
    env.set("ORVANTHELIS_SYSINFO_ROOT", (env.root() / "sys").string());
    platform::LinuxOs os;
    EXPECT_EQ(options::get_system_info_text(os).rfind("Système: Debian GNU/Linux 12 (bookworm)\nVersion: 6.1.0-test", 0), 0u);
}

TEST(ResetConfirmation, TheWordTrimmedAndInAnyCase) {
    for (const char* ok : {"CONFIRMER", "confirmer", "  Confirmer \t", "\u00a0confirmer\n"})
        EXPECT_TRUE(options::is_reset_confirmation(ok)) << ok;
    for (const char* bad : {"", "CONFIRME", "CONFIRMER!", "con firmer", "oui"})
        EXPECT_FALSE(options::is_reset_confirmation(bad)) << bad;
}

namespace {

struct ResetFixture {
    orvan::testing::TestEnv env;
    paths::AppPaths p = env.app_paths();
    ResetFixture() {
        paths::create_user_dirs(p);
        orvan::testing::write_text(p.prefs_file,
                            R"({"theme": "Rouge", "icon_size_px": 190, "topbar_density": "large", "theme_dark": true,)"
                            R"( "focus_visible": false, "providers": {"gog": false}, "search": "élan"})");
        orvan::testing::write_text(p.db_file, "[]");
        orvan::testing::write_text(p.data_dir / "history" / "games-1.json", "[]");
        orvan::testing::write_text(p.cache_dir / "a.png", "x");
        orvan::testing::write_text(p.cache_dir / "nested" / "b.png", "x");
        orvan::testing::write_text(p.web_icon_dir / "w.png", "x");
    }
    Json prefs() const { return prefs::PrefsStore(p.prefs_file)._load_prefs(); }
};

}  // namespace

TEST(Reset, UiLevelRemovesOnlyTheDisplayKeys) {
    ResetFixture f;
    ASSERT_TRUE(options::reset_program(f.p, ResetLevel::Ui).ok);
    EXPECT_EQ(f.prefs(), Json::parse(R"({"theme": "Rouge", "providers": {"gog": false}, "search": "élan"})"));
    EXPECT_TRUE(fs::exists(f.p.cache_dir / "a.png"));
    EXPECT_TRUE(fs::exists(f.p.db_file));
}

TEST(Reset, SoftLevelEmptiesThePreferencesAndBothIconFoldersButKeepsTheLibrary) {
    ResetFixture f;
    ASSERT_TRUE(options::reset_program(f.p, ResetLevel::Soft).ok);
    EXPECT_FALSE(fs::exists(f.p.prefs_file));
    for (const auto& dir : {f.p.cache_dir, f.p.web_icon_dir}) {
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_TRUE(fs::is_empty(dir)) << dir;
    }
    EXPECT_TRUE(fs::exists(f.p.db_file));
    EXPECT_TRUE(fs::exists(f.p.data_dir / "history" / "games-1.json"));
}

TEST(Reset, FactoryLevelLeavesAnEmptyDataFolder) {
    ResetFixture f;
    ASSERT_TRUE(options::reset_program(f.p, ResetLevel::Factory).ok);
    EXPECT_TRUE(fs::is_directory(f.p.data_dir));
    EXPECT_TRUE(fs::is_empty(f.p.data_dir));
    EXPECT_TRUE(fs::is_empty(f.p.cache_dir));
}

TEST(Reset, APreferencesFileThatCannotBeWrittenFailsTheReset) {
    ResetFixture f;
    fs::remove(f.p.prefs_file);
    fs::create_directories(f.p.prefs_file / "in-the-way");  // a folder where the file should go
    const auto r = options::reset_program(f.p, ResetLevel::Factory);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("prefs.json"), std::string::npos) << r.error;
    EXPECT_TRUE(fs::exists(f.p.db_file)) << "nothing further is deleted";
}

TEST(ExportPrefs, WritesThePreferencesAsPythonWouldAndRefusesAMissingFolder) {
    ResetFixture f;
    const fs::path out = f.env.root() / "export.json";
    ASSERT_TRUE(options::export_prefs(f.p, out).ok);
    EXPECT_EQ(orvan::testing::read_text(out), json::dumps(f.prefs(), 2));
    EXPECT_NE(orvan::testing::read_text(out).find("\"élan\""), std::string::npos);
    EXPECT_FALSE(options::export_prefs(f.p, f.env.root() / "no" / "such" / "dir" / "x.json").ok);
}
