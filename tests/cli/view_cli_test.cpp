// orvanthelis-cli search and launch.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "cli/cli.h"
#include "cli_run.h"
#include "core/library/store.h"
#include "support/recording_os.h"
#include "support/test_env.h"

using namespace orvan;
using namespace orvan::testing;

namespace {
void seed(const TestEnv& env) {
    library::Games g;
    g.push_back(library::make_record({.id = "z", .name = "Zorba", .platform = "Steam", .command = "steam://rungameid/1"}));
    g.push_back(library::make_record({.id = "e", .name = "Élan", .platform = "GOG", .command = "/jeux/elan.exe"}));
    g.push_back(library::make_record({.id = "a", .name = "alpha", .platform = "Steam", .command = "steam://rungameid/2"}));
    g.push_back(library::make_record({.id = "f", .name = "Dossier", .platform = "Folder"}));
    g.push_back(library::make_record({.id = "in", .name = "Dedans", .platform = "Steam", .command = "steam://rungameid/3",
                                      .parent = std::string("f")}));
    library::LibraryStore(env.app_paths().db_file).save_db(g);
}
}  // namespace

TEST(CliSearch, RunsTheWindowsFilterPass) {
    TestEnv env;
    seed(env);
    // Folders first; names accent-free as a French reader expects ("élan" among the e's).
    EXPECT_EQ(cli_run({"search"}).out, "f\na\ne\nz\n");
    EXPECT_EQ(cli_run({"search", "--desc"}).out, "f\nz\ne\na\n");
    EXPECT_EQ(cli_run({"search", "--chip", "Steam"}).out, "f\na\nz\n");
    EXPECT_EQ(cli_run({"search", "--query", "zorab"}).out, "z\n") << "swapped letters still match";
    EXPECT_EQ(cli_run({"search", "--folder", "f"}).out, "in\n");
    auto j = cli_run({"search", "--query", "élan", "--json"});
    ASSERT_EQ(j.code, 0);
    auto parsed = json::parse(j.out);
    ASSERT_TRUE(parsed.value && parsed.value->is_array() && parsed.value->size() == 1);
    EXPECT_EQ((*parsed.value)[0]["id"], "e");
    auto bad = cli_run({"search", "--folder", "nope"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(cli_run({"search", "--frob"}).code, 2);
}

TEST(CliLaunch, LaunchesCountsAndSavesOrRefusesClearly) {
    TestEnv env;
    seed(env);
    ScopedRecordingOs os;
    auto ok = cli_run({"launch", "z"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(os.os().calls(), std::vector<std::string>{"shell_open: steam://rungameid/1"});
    const auto db = env.app_paths().db_file;
    auto reloaded = library::LibraryStore(db).load_db();
    EXPECT_EQ(library::find_by_id(reloaded, "z")->play_count(), 1);
    EXPECT_FALSE(library::find_by_id(reloaded, "z")->str("last_played").empty());

    const std::string before = read_text(db);
    os.os().fail_next("accès refusé");
    auto failed = cli_run({"launch", "a"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("Erreur de lancement:"), std::string::npos);
    EXPECT_NE(failed.err.find("accès refusé"), std::string::npos);
    EXPECT_EQ(read_text(db), before) << "a failed start changes nothing";

    EXPECT_EQ(cli_run({"launch", "f"}).code, 1);
    EXPECT_EQ(cli_run({"launch", "inconnu"}).code, 1);
    EXPECT_EQ(cli_run({"launch"}).code, 2);
}

TEST(CliLaunch, TheOpenersVerdictDecidesTheExitCode) {
    TestEnv env;
    seed(env);
    ScopedRecordingOs os;
    const auto db = env.app_paths().db_file;
    const std::string before = read_text(db);
    os.os().use_opener(platform::OpenerSettings{
        write_fake_program(env.work(), "refuse", 2, "xdg-open: no method available for opening 'steam://rungameid/1'")
            .string(),
        std::chrono::milliseconds(3000)});
    auto failed = cli_run({"launch", "z"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "Erreur de lancement:\nimpossible d'ouvrir « steam://rungameid/1 » : "
              "xdg-open: no method available for opening 'steam://rungameid/1' (code de sortie 2)\n");
    EXPECT_EQ(read_text(db), before) << "a refused open counts nothing";

    os.os().use_opener(platform::OpenerSettings{write_fake_program(env.work(), "accept", 0).string(),
                                                std::chrono::milliseconds(3000)});
    auto ok = cli_run({"launch", "z"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(library::find_by_id(library::LibraryStore(db).load_db(), "z")->play_count(), 1);
}
