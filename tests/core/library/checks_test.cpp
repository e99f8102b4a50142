// Library checks: broken entries, de-duplication by command, the duplicate hand-added game.
#include "core/library/checks.h"

#include <gtest/gtest.h>

#include "core/discovery/scan_test_util.h"
#include "core/library/manual_add.h"
#include "library_fixture.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::library;
using namespace orvan::testing;

TEST(LibraryChecks, BrokenEntriesAreMissingAbsoluteExecutablesOnly) {
    ScanFixture fx;
    make_sized_file(fx.drives.c("Jeux/La/Jeu.exe"), 10);
    const std::string here = (fx.env.root() / "here.BAT").string();
    write_text(here, "@echo");
    const std::string gone_unix = (fx.env.root() / "gone.exe").string();
    const std::pair<std::string, bool> cases[] = {
        {"C:\\Jeux\\La\\Jeu.exe", false},
        {"C:\\Jeux\\Parti\\Jeu.exe", true},
        {"c:/jeux/parti/JEU.EXE", true},
        {"C:\\Jeux\\Parti\\Raccourci.LNK", true},
        {"C:\\Jeux\\Parti\\run.cmd", true},
        {"Q:\\Inconnu\\x.exe", true},  // a drive this system does not have
        {gone_unix, true},
        {here, false},
        {"C:\\Jeux\\Parti\\notes.txt", false},
        {"steam://rungameid/10", false},
        {"com.epicgames.launcher://apps/x.exe", false},
        {"Jeux\\relatif.exe", false},
        {"", false},
    };
    Games g;
    for (const auto& [command, broken] : cases) {
        g.push_back(game(command, "n", command));
        EXPECT_EQ(is_broken_entry(*g.back()), broken) << command;
    }
    auto f = folder("f", "F");
    f->set("command", gone_unix);
    EXPECT_FALSE(is_broken_entry(*f)) << "folders are never broken";
    EXPECT_EQ(verify_broken_entries(g).size(), 6u);
}

TEST(LibraryChecks, DeduplicationKeepsOneRecordPerCommandByPriorityAtTheFirstPlace) {
    const auto key = [](const std::string& c) { return c; };
    struct Case {
        const char* what;
        Games in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"three folders and no games stay", {folder("f1", "A"), folder("f2", "B"), folder("f3", "C")}, {"f1", "f2", "f3"}},
        {"Steam beats an earlier Custom, at the Custom entry's place",
         {game("x", "X", "x.exe"), game("c", "C", "same", "Custom"), game("y", "Y", "y.exe"), game("s", "S", "same", "Steam")},
         {"x", "s", "y"}},
        {"equal priorities keep the first", {game("s1", "A", "same", "Steam"), game("s2", "B", "same", " Steam ")}, {"s1"}},
        {"Windows (3) beats Origin/EA (0)", {game("o", "O", "same", "Origin/EA"), game("w", "W", "same", "Windows")}, {"w"}},
        {"a later lower priority does not replace", {game("g", "G", "same", "GOG"), game("w", "W", "same", "Windows")}, {"g"}},
        {"entries without a command stay", {game("a", "A"), game("b", "B")}, {"a", "b"}},
        {"a repeated id stays once", {game("a", "A", "1.exe"), game("a", "A bis", "2.exe")}, {"a"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& g : deduplicate(c.in, key)) got.push_back(g->id());
        EXPECT_EQ(got, c.out) << c.what;
    }
}

TEST(LibraryChecks, AShortcutToAnExecutableOfTheLibraryIsTheSameGame) {
    ScanFixture fx;
    make_sized_file(fx.drives.c("Jeux/Elan/Elan.exe"), 10);
    const fs::path lnk = fx.drives.c("Users/me/Desktop/Elan.lnk");
    write_shell_link(lnk, "C:\\Jeux\\Elan\\Elan.exe");
    const std::string exe = fx.drives.c("Jeux/Elan/Elan.exe").string();
    Games g{folder("f", "F"), game("direct", "Élan", exe, "Steam")};

    // Added by hand through the link: refused, whatever the arguments.
    const auto dup = check_manual_add(g, {.name = "Élan", .command = lnk.string(), .args = "-w"});
    EXPECT_EQ(dup.status, ManualAddCheck::Status::Duplicate);
    EXPECT_EQ(dup.message, "Ce jeu existe déjà.");
    EXPECT_EQ(find_same_command(g, lnk.string()), g[1]);
    EXPECT_TRUE(check_manual_add(g, {.name = "Autre", .command = "steam://rungameid/5"}).ok());
    EXPECT_EQ(check_manual_add(g, {.name = "A", .command = "x", .parent = "direct"}).status,
              ManualAddCheck::Status::ParentMissing)
        << "a game is no parent folder";

    // The same link in the library is de-duplicated against the executable.
    g.insert(g.begin(), game("viaLink", "Élan (raccourci)", lnk.string(), "Custom"));
    std::vector<std::string> got;
    for (const auto& r : deduplicate(g)) got.push_back(r->id());
    EXPECT_EQ(got, (std::vector<std::string>{"direct", "f"}));
}

TEST(LibraryCommit, SavesOnceThenTellsListenersAndNeverWritesOverAnUnreadableFile) {
    TestEnv env;
    const auto db = env.app_paths().db_file;
    Library lib(db);
    lib.load();
    std::vector<std::string> seen;
    lib.add_listener([&](const Change& c) { seen.push_back(read_text(db) + "|" + (c.ids.empty() ? "" : c.ids[0])); });
    lib.append(game("a", "A", "a.exe"));
    ASSERT_TRUE(lib.commit({Change::Kind::Added, {"a"}}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("\"id\": \"a\""), std::string::npos) << "listeners run after the save";

    // An unreadable file: commits are refused and the file stays as it was.
    write_text(db, "[{\"id\": ");
    Library broken(db);
    broken.load();
    EXPECT_FALSE(broken.writable());
    broken.append(game("b", "B"));
    const CommitResult r = broken.commit({});
    EXPECT_EQ(r.status, CommitResult::Status::Unreadable);
    EXPECT_NE(r.message.find("illisible"), std::string::npos);
    EXPECT_EQ(read_text(db), "[{\"id\": ");

    // A save that fails is reported, and the listeners still learn of the change in memory.
    write_text(env.root() / "plain-file", "x");
    Library nowhere(env.root() / "plain-file" / "games.json");
    nowhere.load();
    int calls = 0;
    nowhere.add_listener([&](const Change&) { ++calls; });
    const CommitResult failed = nowhere.commit({});
    EXPECT_EQ(failed.status, CommitResult::Status::SaveFailed);
    EXPECT_EQ(calls, 1);
}

TEST(LibraryCommit, DeduplicationCommitsOnlyWhenRecordsGo) {
    TestEnv env;
    Library lib(env.app_paths().db_file);
    lib.append(game("a", "A", "C:\\x.exe", "Custom"));
    lib.append(game("b", "B", "c:/X.EXE", "Steam"));
    std::vector<Change> seen;
    lib.add_listener([&](const Change& c) { seen.push_back(c); });
    const auto r = _deduplicate_library(lib);
    EXPECT_EQ(r.removed, 1u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, Change::Kind::Replaced);
    EXPECT_EQ(seen[0].ids, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(seen[0].profiles);
    ASSERT_EQ(lib.games().size(), 1u);
    EXPECT_EQ(lib.games()[0]->id(), "b");
    EXPECT_EQ(_deduplicate_library(lib).removed, 0u);
    EXPECT_EQ(seen.size(), 1u) << "nothing removed, nothing committed";
}
