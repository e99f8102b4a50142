// orvanthelis-cli folder, move, remove, favorite, edit, edit-bulk, show, check, dedup.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "cli_run.h"
#include "core/library/store.h"
#include "support/process_runner.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {

// Dossier "Jeux" (f) > "Anciens" (sub) > game "in"; games "a" and "b" at the root.
void seed(const TestEnv& env, const fs::path& exe) {
    library::Games g;
    g.push_back(library::make_record({.id = "f", .name = "Jeux", .platform = "Folder", .profile = "All"}));
    g.push_back(library::make_record({.id = "sub", .name = "Anciens", .platform = "Folder", .parent = std::string("f")}));
    g.push_back(library::make_record({.id = "in", .name = "Dedans", .platform = "Steam", .command = "steam://rungameid/3",
                                      .parent = std::string("sub")}));
    g.push_back(library::make_record({.id = "a", .name = "Alpha", .platform = "Custom", .command = exe.string(), .tags = "rpg",
                                      .profile = "Action"}));
    g.push_back(library::make_record({.id = "b", .name = "Beta", .platform = "Windows", .command = "C:\\Disparu\\beta.exe"}));
    library::LibraryStore(env.app_paths().db_file).save_db(g);
}

library::Games load(const TestEnv& env) {
    return library::LibraryStore(env.app_paths().db_file).load_db();
}

std::string field(const TestEnv& env, const std::string& id, const std::string& key) {
    auto g = library::find_by_id(load(env), id);
    return g ? g->str(key) : "<absent>";
}

struct CliFolders : ::testing::Test {
    TestEnv env;
    fs::path exe = env.root() / "Jeux" / "alpha.exe";
    void SetUp() override {
        write_text(exe, "MZ");
        seed(env, exe);
    }
};

}  // namespace

TEST_F(CliFolders, FolderNewRenameTreeAndRm) {
    auto n = cli_run({"folder", "new", "  Éclair ", "--parent", "f"});
    ASSERT_EQ(n.code, 0) << n.err;
    const std::string id = n.out.substr(0, n.out.size() - 1);
    EXPECT_EQ(id.size(), 36u);
    auto z = cli_run({"folder", "new", "Zèbre"});
    ASSERT_EQ(z.code, 0);
    const std::string zid = z.out.substr(0, z.out.size() - 1);
    EXPECT_EQ(cli_run({"folder", "tree"}).out,
              "Jeux\tf\n  Anciens\tsub\n  Éclair\t" + id + "\nZèbre\t" + zid + "\n");

    EXPECT_EQ(cli_run({"folder", "new", "   "}).code, 1);
    EXPECT_EQ(cli_run({"folder", "new", "X", "--parent", "a"}).code, 1) << "a game is no parent";
    EXPECT_EQ(cli_run({"folder", "new"}).code, 2);
    EXPECT_EQ(cli_run({"folder", "rename", "a", "Nom"}).code, 1);
    EXPECT_EQ(cli_run({"folder", "rename", "f", " "}).code, 1);
    ASSERT_EQ(cli_run({"folder", "rename", "f", " Ludothèque "}).code, 0);
    EXPECT_EQ(field(env, "f", "name"), "Ludothèque");

    // The single-folder deletion moves its direct content up one level only.
    ASSERT_EQ(cli_run({"folder", "rm", "f"}).code, 0);
    EXPECT_EQ(field(env, "sub", "parent"), "");
    EXPECT_EQ(field(env, "in", "parent"), "sub");
    EXPECT_EQ(field(env, "f", "id"), "<absent>");
    EXPECT_EQ(cli_run({"folder", "rm", "a"}).code, 1);
    EXPECT_EQ(cli_run({"folder", "frob"}).code, 2);
}

TEST_F(CliFolders, MoveFollowsTheMoveRules) {
    auto into_own_child = cli_run({"move", "f", "--to", "sub"});
    EXPECT_EQ(into_own_child.code, 0);
    EXPECT_EQ(into_own_child.out, "") << "nothing moved, nothing printed";
    EXPECT_EQ(field(env, "f", "parent"), "");

    auto m = cli_run({"move", "a", "b", "f", "--to", "sub"});
    EXPECT_EQ(m.out, "2 élément(s) déplacé(s).\n");
    EXPECT_EQ(field(env, "a", "parent"), "sub");
    auto root = cli_run({"move", "a", "f", "--to", "root"});
    EXPECT_EQ(root.out, "2 élément(s) déplacé(s).\n") << "entries already at the root count";
    EXPECT_EQ(field(env, "a", "parent"), "");

    EXPECT_EQ(cli_run({"move", "a", "--to", "b"}).code, 1) << "a game is no destination";
    EXPECT_EQ(cli_run({"move", "a", "--to", "nope"}).code, 1);
    EXPECT_EQ(cli_run({"move", "a"}).code, 2);
    EXPECT_EQ(cli_run({"move", "--to", "f"}).code, 2);
}

TEST_F(CliFolders, RemoveEmptiesSelectedFoldersAndFavoriteToggles) {
    auto r = cli_run({"remove", "f", "sub", "absent"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2 élément(s) supprimé(s).\n");
    EXPECT_EQ(field(env, "in", "parent"), "") << "the content of both ends up in the outer folder's parent";
    EXPECT_EQ(cli_run({"remove"}).code, 2);

    EXPECT_EQ(cli_run({"favorite", "a"}).out, "true\n");
    EXPECT_EQ(cli_run({"favorite", "a"}).out, "false\n");
    ASSERT_EQ(cli_run({"folder", "new", "D"}).code, 0);
    const std::string folder_id = load(env).back()->id();
    const std::string before = read_text(env.app_paths().db_file);
    EXPECT_EQ(cli_run({"favorite", folder_id}).code, 1);
    EXPECT_EQ(cli_run({"favorite", "absent"}).code, 1);
    EXPECT_EQ(read_text(env.app_paths().db_file), before);
}

TEST_F(CliFolders, EditAndEditBulkRules) {
    ASSERT_EQ(cli_run({"edit", "a", "--name", "  ", "--profile", "", "--tags", ""}).code, 0);
    EXPECT_EQ(field(env, "a", "name"), "Alpha") << "a blank name changes nothing";
    EXPECT_EQ(field(env, "a", "profile"), "Action") << "an empty profile changes nothing";
    EXPECT_EQ(field(env, "a", "tags"), "") << "tags may become empty";
    ASSERT_EQ(cli_run({"edit", "a", "--name", " Alpha II ", "--profile", "Solo"}).code, 0);
    EXPECT_EQ(field(env, "a", "name"), "Alpha II");
    EXPECT_EQ(field(env, "a", "profile"), "Solo");

    // The icon goes through media preparation: a small still picture gets its enhanced copy.
    const fs::path png = env.root() / "icônes" / "a.png";
    fs::create_directories(png.parent_path());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(0xff00f5a0);
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    auto e = cli_run({"edit", "a", "--icon", png.string()});
    ASSERT_EQ(e.code, 0) << e.err;
    const std::string icon = field(env, "a", "icon");
    EXPECT_TRUE(icon.ends_with(".hq.png")) << icon;
    EXPECT_TRUE(fs::exists(icon));
    EXPECT_EQ(cli_run({"edit", "a", "--icon", (env.root() / "absent.png").string()}).code, 1);

    EXPECT_EQ(cli_run({"edit", "f", "--tags", "x"}).code, 1) << "tags are for games";
    ASSERT_EQ(cli_run({"edit", "f", "--name", "Collection"}).code, 0);
    EXPECT_EQ(field(env, "f", "name"), "Collection");
    EXPECT_EQ(cli_run({"edit", "absent", "--name", "X"}).code, 1);
    EXPECT_EQ(cli_run({"edit"}).code, 2);

    ASSERT_EQ(cli_run({"edit-bulk", "a", "b", "f", "--profile", " ", "--tags", "coop"}).code, 0);
    EXPECT_EQ(field(env, "a", "tags"), "coop");
    EXPECT_EQ(field(env, "b", "tags"), "coop");
    EXPECT_EQ(field(env, "a", "profile"), "Solo");
    EXPECT_EQ(field(env, "f", "tags"), "") << "folders are left alone";
}

TEST_F(CliFolders, AVideoIconGetsItsSnapshotFromTheTool) {
    const fs::path clip = env.root() / "clip.mp4";
    auto made = run_process({"/usr/bin/env", "ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t",
                             "1", "-pix_fmt", "yuv420p", clip.string()});
    if (made.exit_code != 0) GTEST_SKIP() << "ffmpeg is needed for this test";
    ProcessOptions opts;
    opts.workdir = env.work().string();
    auto r = run_process({build_dir() + "/src/orvanthelis-cli", "edit", "a", "--icon", clip.string()}, opts);
    ASSERT_EQ(r.exit_code, 0) << "signal " << r.term_signal << ": " << r.err;
    EXPECT_EQ(field(env, "a", "icon"), clip.string()) << "a video stays the icon itself";
    EXPECT_TRUE(fs::exists(env.root() / "clip.png")) << "its first frame is kept beside it";
}

TEST_F(CliFolders, ShowCheckAndDedup) {
    auto s = cli_run({"show", "a"});
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(s.out, "Nom:\tAlpha\nPlateforme:\tCustom\nChemin:\t" + exe.string() +
                         "\nArguments:\t\nDossier de travail:\t\nLancements:\t0\nDernière fois:\t\nTemps joué:\t0 min\n");
    auto folder = cli_run({"show", "f"});
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.err, "Sélectionne un jeu pour voir ses propriétés.\n");
    EXPECT_EQ(cli_run({"show", "absent"}).code, 1);

    // The game of drive C is gone (no drive table here either); the Steam URI never is.
    EXPECT_EQ(cli_run({"check"}).out, "b\tBeta\tC:\\Disparu\\beta.exe\n");
    auto j = cli_run({"check", "--json"});
    auto parsed = json::parse(j.out);
    ASSERT_TRUE(parsed.value && parsed.value->is_array() && parsed.value->size() == 1);
    EXPECT_EQ((*parsed.value)[0]["id"], "b");

    EXPECT_EQ(cli_run({"dedup"}).out, "0\n");
    ASSERT_EQ(cli_run({"add", "--name", "Alpha Steam", "--command", "steam://rungameid/9"}).code, 0);
    library::Games g = load(env);
    g.push_back(library::make_record({.id = "a2", .name = "Alpha", .platform = "Steam", .command = exe.string()}));
    library::LibraryStore(env.app_paths().db_file).save_db(g);
    EXPECT_EQ(cli_run({"dedup"}).out, "1\n");
    g = load(env);
    EXPECT_EQ(g[3]->id(), "a2") << "the Steam entry takes the Custom entry's place";
}

TEST_F(CliFolders, ChangingCommandsNeverWriteOverAnUnreadableLibrary) {
    const auto db = env.app_paths().db_file;
    write_text(db, "[{\"id\": \"a\",");
    const std::vector<std::vector<std::string>> commands = {
        {"folder", "new", "X"}, {"folder", "rename", "f", "Y"}, {"folder", "rm", "f"}, {"move", "a", "--to", "root"},
        {"remove", "a"},        {"favorite", "a"},              {"edit", "a", "--name", "N"},
        {"edit-bulk", "a", "--tags", "t"},                      {"dedup"},
        {"add", "--name", "N", "--command", "steam://rungameid/1"},
    };
    for (const auto& c : commands) {
        auto r = cli_run(c);
        EXPECT_EQ(r.code, 1) << c[0];
        EXPECT_NE(r.err.find("illisible"), std::string::npos) << c[0] << ": " << r.err;
        EXPECT_EQ(read_text(db), "[{\"id\": \"a\",") << c[0];
    }
}

TEST(CliHelp, ListsTheEntryCommands) {
    auto h = cli_run({"--help"});
    for (const char* c : {"folder new NOM", "folder tree", "move ID", "remove ID", "favorite ID", "edit ID", "edit-bulk ID",
                          "show ID", "check [--json]", "dedup"})
        EXPECT_NE(h.out.find(c), std::string::npos) << c;
}
