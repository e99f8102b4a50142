// orvanthelis-cli search and launch.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "core/library/store.h"
#include "support/recording_os.h"
#include "support/test_env.h"

using namespace orvan;
using namespace orvan::testing;

namespace {
struct Run {
    int code;
    std::string out, err;
};
Run run(std::vector<std::string> args) {
    args.insert(args.begin(), "orvanthelis-cli");
    std::ostringstream out, err;
    const int code = cli::run_cli(args, out, err);
    return {code, out.str(), err.str()};
}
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
    // Folders first; names by code point of their lower-cased form ("élan" after "zorba").
    EXPECT_EQ(run({"search"}).out, "f\na\nz\ne\n");
    EXPECT_EQ(run({"search", "--desc"}).out, "f\ne\nz\na\n");
    EXPECT_EQ(run({"search", "--chip", "Steam"}).out, "f\na\nz\n");
    EXPECT_EQ(run({"search", "--query", "zorab"}).out, "z\n") << "swapped letters still match";
    EXPECT_EQ(run({"search", "--folder", "f"}).out, "in\n");
    auto j = run({"search", "--query", "élan", "--json"});
    ASSERT_EQ(j.code, 0);
    auto parsed = json::parse(j.out);
    ASSERT_TRUE(parsed.value && parsed.value->is_array() && parsed.value->size() == 1);
    EXPECT_EQ((*parsed.value)[0]["id"], "e");
    auto bad = run({"search", "--folder", "nope"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(run({"search", "--frob"}).code, 2);
}

TEST(CliLaunch, LaunchesCountsAndSavesOrRefusesClearly) {
    TestEnv env;
    seed(env);
    ScopedRecordingOs os;
    auto ok = run({"launch", "z"});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(os.os().calls(), std::vector<std::string>{"shell_open: steam://rungameid/1"});
    const auto db = env.app_paths().db_file;
    auto reloaded = library::LibraryStore(db).load_db();
    EXPECT_EQ(library::find_by_id(reloaded, "z")->play_count(), 1);
    EXPECT_FALSE(library::find_by_id(reloaded, "z")->str("last_played").empty());

    const std::string before = read_text(db);
    os.os().fail_next("accès refusé");
    auto failed = run({"launch", "a"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("Erreur de lancement:"), std::string::npos);
    EXPECT_NE(failed.err.find("accès refusé"), std::string::npos);
    EXPECT_EQ(read_text(db), before) << "a failed start changes nothing";

    EXPECT_EQ(run({"launch", "f"}).code, 1);
    EXPECT_EQ(run({"launch", "inconnu"}).code, 1);
    EXPECT_EQ(run({"launch"}).code, 2);
}
