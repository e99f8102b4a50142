// orvanthelis-cli backup, restore, history.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_run.h"
#include "core/library/history.h"
#include "core/library/store.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {
struct CliBackup : ::testing::Test {
    TestEnv env;
    paths::AppPaths p = env.app_paths();

    void seed(int n) { seed_library(p.db_file, n); }
    size_t count() { return library::LibraryStore(p.db_file).load_db().size(); }
};
}  // namespace

TEST_F(CliBackup, BackupThenRestorePrintTheBoxTexts) {
    seed(2);
    write_text(p.cache_dir / "t.png", "thumb");
    const fs::path zip_file = env.root() / paths::from_utf8("sauvegarde é.zip");
    const std::string zip = paths::to_utf8(zip_file);
    auto r = cli_run({"backup", zip});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Sauvegarde terminée.\n");
    seed(5);
    fs::remove(p.cache_dir / "t.png");
    r = cli_run({"restore", zip});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Restauration terminée.\n");
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(read_text(p.cache_dir / "t.png"), "thumb");

    write_text(zip_file, "not a zip");
    r = cli_run({"restore", zip});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Échec de la restauration:\nce fichier n'est pas une archive zip\n"), std::string::npos) << r.err;
    r = cli_run({"backup", paths::to_utf8(env.root() / "no" / "such" / "dir.zip")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Échec de la sauvegarde:\n"), std::string::npos);
    EXPECT_EQ(cli_run({"backup"}).code, 2);
}

TEST_F(CliBackup, HistoryListsNewestFirstAndPutsAVersionBack) {
    seed(1);
    seed(3);  // the first save of the day kept the one-entry file
    auto r = cli_run({"remove", "g0", "g1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(), 1u);
    r = cli_run({"history"});
    EXPECT_EQ(r.code, 0);
    const auto v = library::history::list_versions(p.db_file);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(r.out, "1\t" + v[0].date + "\t3\tdelete\n2\t" + v[1].date + "\t1\tdaily\n");
    r = cli_run({"history", "restore", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(library::history::list_versions(p.db_file).front().reason, "history-restore");
    r = cli_run({"history", "restore", "9"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("n'existe pas"), std::string::npos);
    EXPECT_EQ(cli_run({"history", "restore", "un"}).code, 2);
    EXPECT_EQ(cli_run({"history", "oublier"}).code, 2);
}
