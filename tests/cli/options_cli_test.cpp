// orvanthelis-cli autostart, sysinfo, reset and export-prefs.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "core/utils/json.h"
#include "support/process_runner.h"
#include "support/sysinfo_fixtures.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

TEST(OptionsCli, AutostartReportsAndSetsTheEntryOfTheLauncher) {
    TestEnv env;
    const fs::path file = env.home() / ".config" / "autostart" / "orvanthelis.desktop";
    EXPECT_EQ(cli_run({"autostart"}).out, "off\n");
    // The real tool: the entry starts the launcher beside it, not the tool that made it.
    ProcessOptions opts;
    opts.workdir = env.work().string();
    auto on = run_process({build_dir() + "/src/orvanthelis-cli", "autostart", "on"}, opts);
    ASSERT_EQ(on.exit_code, 0) << on.err;
    EXPECT_NE(read_text(file).find("\nExec=\"" + build_dir() + "/src/orvanthelis\"\n"), std::string::npos)
        << read_text(file);
    EXPECT_EQ(cli_run({"autostart"}).out, "on\n");
    ASSERT_EQ(cli_run({"autostart", "off"}).code, 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(cli_run({"autostart"}).out, "off\n");
    EXPECT_EQ(cli_run({"autostart", "maybe"}).code, 2);
    EXPECT_EQ(cli_run({"autostart", "on", "extra"}).code, 2);
    EXPECT_FALSE(fs::exists(file));
}

TEST(OptionsCli, SysinfoPrintsTheSystemPageText) {
    TestEnv env;
    write_sysinfo_root(env.root() / "sys");
    env.set("ORVANTHELIS_SYSINFO_ROOT", (env.root() / "sys").string());
    auto r = cli_run({"sysinfo"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Système: Debian GNU/Linux 12 (bookworm)\nVersion: 6.1.0-test  Machine: x86_64\n"
              "CPU: Test CPU @ 3.00GHz  Cœurs: 4\n"
              "GPU: Intel Corporation UHD Graphics 620 | NVIDIA Corporation GP108M\nRAM: 16.0 Go\n");
    env.set("ORVANTHELIS_SYSINFO_ROOT", (env.root() / "nothing").string());
    EXPECT_EQ(cli_run({"sysinfo"}).out, "Infos système indisponibles.\n");
}

TEST(OptionsCli, ResetNeedsTheConfirmationWordAndRunsTheLevel) {
    TestEnv env;
    const auto p = env.app_paths();
    write_text(p.prefs_file, R"({"icon_size_px": 190, "theme": "Rouge"})");
    write_text(p.db_file, "[]");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"reset", "factory"},
             {"reset", "factory", "--confirm", "CONFIRME"},
             {"reset", "everything", "--confirm", "CONFIRMER"},
             {"reset", "--confirm", "CONFIRMER"}}) {
        auto r = cli_run(bad);
        EXPECT_EQ(r.code, 2) << bad[1];
        EXPECT_TRUE(fs::exists(p.db_file));
    }
    EXPECT_NE(cli_run({"reset", "factory"}).err.find("Veuillez taper CONFIRMER pour valider."), std::string::npos);

    auto ui = cli_run({"reset", "ui", "--confirm", " confirmer "});
    ASSERT_EQ(ui.code, 0) << ui.err;
    EXPECT_EQ(ui.out, "Réinitialisation effectuée. Relancez l’application.\n");
    EXPECT_EQ(read_text(p.prefs_file), "{\n  \"theme\": \"Rouge\"\n}");

    ASSERT_EQ(cli_run({"reset", "factory", "--confirm", "CONFIRMER"}).code, 0);
    EXPECT_TRUE(fs::is_empty(p.data_dir));
}

TEST(OptionsCli, ExportPrefsWritesTheFileOrSaysWhy) {
    TestEnv env;
    const auto p = env.app_paths();
    write_text(p.prefs_file, R"({"search": "élan", "providers": {"gog": false}})");
    const fs::path out = env.root() / "export.json";
    auto r = cli_run({"export-prefs", out.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Export effectué.\n");
    EXPECT_EQ(read_text(out), "{\n  \"search\": \"élan\",\n  \"providers\": {\n    \"gog\": false\n  }\n}");
    auto bad = cli_run({"export-prefs", (env.root() / "missing" / "x.json").string()});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err.rfind("Export impossible : ", 0), 0u) << bad.err;
    EXPECT_EQ(cli_run({"export-prefs"}).code, 2);
}
