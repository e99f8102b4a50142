// The library file: layout, load fills, unreadable files kept aside, identifiers, play time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "core/library/library.h"
#include "core/library/manual_add.h"
#include "core/library/store.h"
#include "support/log_capture.h"
#include "support/scratch_mount.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::library;
using orvan::testing::read_text;
using orvan::testing::TestEnv;
using orvan::testing::write_text;

namespace {
void set_mtime(const fs::path& p, long long t) {
#ifdef _WIN32
    struct __utimbuf64 times {t, t};
    ASSERT_EQ(::_wutime64(p.c_str(), &times), 0);
#else
    struct utimbuf times {static_cast<time_t>(t), static_cast<time_t>(t)};
    ASSERT_EQ(::utime(p.c_str(), &times), 0);
#endif
}

std::vector<fs::path> corrupt_copies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("games.json.corrupt-", 0) == 0) out.push_back(e.path());
    return out;
}
}  // namespace

class StoreTest : public ::testing::Test {
protected:
    TestEnv env;
    paths::AppPaths p = env.app_paths();
    LibraryStore store{p.db_file};
    void SetUp() override { fs::create_directories(p.data_dir); }
};

TEST_F(StoreTest, MissingFileIsAnEmptyLibraryAndAnEmptyLibrarySavesAsBrackets) {
    EXPECT_TRUE(store.load_db().empty());
    EXPECT_FALSE(store.load_failed());
    ASSERT_TRUE(store.save_db({}));
    EXPECT_EQ(read_text(p.db_file), "[]");
    EXPECT_FALSE(fs::exists(p.data_dir / "games.json.tmp"));
}

TEST_F(StoreTest, OlderFilesGetTheirMissingFieldsFilledInMemory) {
    write_text(p.db_file, R"([{"id": "a", "name": "Un"}, {"id": "b", "name": "Deux", "parent": "f", "play_time_sec": 7},
                             {"id": "c", "name": "Trois", "added_ts": 5, "bonus": {"x": 1}}])");
    set_mtime(p.db_file, 1'700'000'000);
    Games g = store.load_db();
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0]->integer("added_ts"), 1'700'000'000 - 3);
    EXPECT_EQ(g[1]->integer("added_ts"), 1'700'000'000 - 2);
    EXPECT_EQ(g[2]->integer("added_ts"), 5) << "a present value is kept";
    EXPECT_TRUE(g[0]->is_null("parent"));
    EXPECT_EQ(g[1]->parent(), "f");
    EXPECT_EQ(g[0]->play_time_sec(), 0);
    EXPECT_EQ(g[1]->play_time_sec(), 7);
    ASSERT_TRUE(store.save_db(g));
    // Fills are appended after the record's own keys; unknown keys survive.
    EXPECT_EQ(read_text(p.db_file),
              "[\n  {\n    \"id\": \"a\",\n    \"name\": \"Un\",\n    \"parent\": null,\n    \"play_time_sec\": 0,\n"
              "    \"added_ts\": 1699999997\n  },\n  {\n    \"id\": \"b\",\n    \"name\": \"Deux\",\n"
              "    \"parent\": \"f\",\n    \"play_time_sec\": 7,\n    \"added_ts\": 1699999998\n  },\n  {\n"
              "    \"id\": \"c\",\n    \"name\": \"Trois\",\n    \"added_ts\": 5,\n    \"bonus\": {\n      \"x\": 1\n"
              "    },\n    \"parent\": null,\n    \"play_time_sec\": 0\n  }\n]");
}

TEST_F(StoreTest, UnreadableFilesGiveAnEmptyLibraryAreLoggedAndKeptAside) {
    const std::string cases[] = {
        R"({"id": "a"})",                 // an object instead of an array
        R"([{"id": "a", "name": "x"},)",  // truncated
        "[{\"name\": \"\xe9t\xe9\"}]",    // Latin-1 bytes, not UTF-8
        R"([{"id": "a"}, 3])",            // an element that is not an object
        "",                               // empty file
        std::string(50000, '[') + std::string(50000, ']'),  // nested too deep to copy or dump
    };
    for (const auto& content : cases) {
        TestEnv inner;
        auto ip = inner.app_paths();
        fs::create_directories(ip.data_dir);
        write_text(ip.db_file, content);
        LibraryStore s(ip.db_file);
        orvan::testing::LogCapture capture;
        EXPECT_TRUE(s.load_db().empty());
        EXPECT_TRUE(s.load_failed());
        const auto copies = corrupt_copies(ip.data_dir);
        ASSERT_EQ(copies.size(), 1u) << content;
        EXPECT_EQ(read_text(copies[0]), content);
        const std::string log = capture.text();
        EXPECT_NE(log.find("[ERROR]"), std::string::npos);
        EXPECT_NE(log.find(copies[0].string()), std::string::npos) << "the log names the copy";
        EXPECT_NE(log.find("\nTraceback"), std::string::npos);
        // The next save replaces the file; the copy stays.
        ASSERT_TRUE(s.save_db({make_record({.id = "n", .name = "Nouveau", .platform = "Custom"})}));
        EXPECT_NE(read_text(ip.db_file).find("Nouveau"), std::string::npos);
        EXPECT_EQ(read_text(copies[0]), content);
    }
}

TEST_F(StoreTest, ValuesPythonWritesKeepTheLibraryReadableAndAreSavedBackAsWritten) {
    const std::string file =
        "[\n  {\n    \"id\": \"a\",\n    \"name\": \"Un\",\n    \"play_time_sec\": NaN,\n"
        "    \"rating\": -Infinity,\n    \"big\": 123456789012345678901234567890,\n"
        "    \"parent\": null,\n    \"added_ts\": 5\n  }\n]";
    write_text(p.db_file, file);
    Games g = store.load_db();
    ASSERT_EQ(g.size(), 1u);
    EXPECT_FALSE(store.load_failed());
    EXPECT_EQ(g[0]->play_time_sec(), 0) << "no number to count";
    EXPECT_EQ(g[0]->str("big"), "123456789012345678901234567890");
    ASSERT_TRUE(store.save_db(g));
    EXPECT_EQ(read_text(p.db_file), file);
}

TEST_F(StoreTest, RepeatedReadsOfOneUnreadableFileKeepOneCopy) {
    write_text(p.db_file, "[{\"id\": ");
    for (int i = 0; i < 3; ++i) {
        LibraryStore s(p.db_file);
        EXPECT_TRUE(s.load_db().empty());
        ASSERT_EQ(corrupt_copies(p.data_dir).size(), 1u) << "read " << i;
        EXPECT_EQ(s.corrupt_copy(), corrupt_copies(p.data_dir)[0]) << "the copy named is the one that exists";
    }
    // Another unreadable content gets its own copy; reading either again adds none.
    write_text(p.db_file, "{}");
    LibraryStore second(p.db_file);
    second.load_db();
    EXPECT_EQ(corrupt_copies(p.data_dir).size(), 2u);
    EXPECT_EQ(read_text(second.corrupt_copy()), "{}");
    write_text(p.db_file, "[{\"id\": ");
    LibraryStore third(p.db_file);
    third.load_db();
    EXPECT_EQ(corrupt_copies(p.data_dir).size(), 2u);
    EXPECT_EQ(read_text(third.corrupt_copy()), "[{\"id\": ");
}

TEST(StoreOnFullDisk, ACopyThatCannotBeMadeIsNotLeftAndTheFileIsMovedAsideAtTheNextSave) {
    TestEnv env;
    const fs::path dir = env.root() / "disk";
    auto disk = orvan::testing::ScratchMount::tmpfs(dir, 256 * 1024);
    ORVAN_REQUIRE_MOUNT(disk);
    const std::string broken = "[" + std::string(60000, ' ') + "{";
    write_text(dir / "games.json", broken);
    orvan::testing::fill_disk(dir, 16 * 1024);
    LibraryStore s(dir / "games.json");
    orvan::testing::LogCapture capture;
    EXPECT_TRUE(s.load_db().empty());
    EXPECT_TRUE(s.load_failed());
    EXPECT_TRUE(corrupt_copies(dir).empty()) << "no partial copy";
    EXPECT_TRUE(s.corrupt_copy().empty()) << "no copy is named that does not exist";
    EXPECT_NE(capture.text().find("copie conservée : aucune"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "games.json and the filler";

    // The save renames the unreadable file (no room needed), then writes the new library.
    ASSERT_TRUE(s.save_db({make_record({.id = "n", .name = "Nouveau", .platform = "Custom"})}));
    const auto copies = corrupt_copies(dir);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(s.corrupt_copy(), copies[0]);
    EXPECT_EQ(read_text(copies[0]), broken);
    EXPECT_NE(read_text(dir / "games.json").find("Nouveau"), std::string::npos);
}

TEST(Identifiers, PathHashesAndRandomIds) {
    EXPECT_EQ(id_from_path("C:\\Games\\Élan\\Game.EXE"), "file_e6a9fd5c61ba9e9d454619a43afb3dc0a0eb3a97");
    EXPECT_EQ(id_from_path("c:\\games\\élan\\game.exe"), id_from_path("C:\\Games\\Élan\\Game.EXE"));
    EXPECT_NE(id_from_path("C:/Games/Élan/Game.EXE"), id_from_path("C:\\Games\\Élan\\Game.EXE"));
    const std::string a = new_id(), b = new_id();
    EXPECT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
}

TEST(PlayTime, FormatsLikeTheGridTooltips) {
    const std::pair<Json, const char*> cases[] = {
        {45, "0 min"},        {3600, "1 h 0 min"},    {3725, "1 h 2 min"},
        {86400, "1 j 0 h 0 min"}, {90061, "1 j 1 h 1 min"}, {0, "0 min"},
        {-5, "0 min"},        {nullptr, "0 min"},     {"abc", "0 min"},
        {125.9, "2 min"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(fmt_play_time(v), want) << v.dump();
}

TEST(ManualAdd, RecordFieldsComeInTheirOrder) {
    TestEnv env;
    const fs::path exe = env.root() / "jeux" / "game.exe";
    orvan::testing::write_text(exe, "MZ");
    auto g = build_manual_record({.name = "  Jeu  ", .command = exe.string(), .args = "-w", .tags = "rpg"}, 1234);
    std::vector<std::string> keys;
    for (const auto& [k, v] : g->data().items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "platform", "command", "args", "workdir", "icon", "tags",
                                              "profile", "favorite", "play_count", "play_time_sec", "last_played",
                                              "parent", "added_ts"}));
    EXPECT_EQ(g->name(), "Jeu");
    EXPECT_EQ(g->platform(), "Custom");
    EXPECT_EQ(g->workdir(), exe.parent_path().string());
    EXPECT_EQ(g->profile(), "All");
    EXPECT_EQ(g->integer("added_ts"), 1234);
    auto url = build_manual_record({.name = "Web", .command = "steam://rungameid/10"}, 1);
    EXPECT_EQ(url->workdir(), "");
}

// The library read ahead at start-up: the same records as the load, taken only for the file
// it was read from while that file is unchanged.
namespace {
std::string varied_library(int n) {
    std::string text = "[";
    for (int i = 0; i < n; ++i) {
        if (i) text += ",";
        text += "{\"id\": \"g" + std::to_string(i % 4900) + "\", \"name\": \"" + (i % 3 ? "Élan " : "Zorba ") +
                std::to_string(i) + "\", \"platform\": \"" + (i % 50 ? "Steam" : "Folder") + "\", \"command\": \"C:\\\\g" +
                std::to_string(i % 700) + ".exe\"";
        if (i % 7) text += ", \"profile\": \"P" + std::to_string(i % 5) + "\", \"tags\": \"RPG,Coop\"";
        if (i % 11 == 0) text += ", \"added_ts\": " + std::to_string(i) + ", \"parent\": \"g0\"";
        if (i % 13 == 0) text += ", \"play_time_sec\": 12.5, \"favorite\": true, \"last_played\": \"2024-01-02\"";
        text += "}";
    }
    return text + "]";
}

void expect_same_records(const Games& a, const Games& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i]->data(), b[i]->data()) << i;
        const RecordSummary& x = a[i]->summary();
        const RecordSummary& y = b[i]->summary();
        EXPECT_EQ(std::tuple(x.lower_name(), x.name_key(), x.platform(), x.platform_lower(), x.parent(),
                             x.profile(), x.tags_lower(), x.last_played(), x.last_played_missing, x.favorite,
                             x.is_folder, x.play_count, x.play_time_sec, x.added_ts),
                  std::tuple(y.lower_name(), y.name_key(), y.platform(), y.platform_lower(), y.parent(),
                             y.profile(), y.tags_lower(), y.last_played(), y.last_played_missing, y.favorite,
                             y.is_folder, y.play_count, y.play_time_sec, y.added_ts))
            << i;
    }
}
}  // namespace

TEST_F(StoreTest, APreloadedLibraryIsTheLoadedOneBuiltInPartsAndTakenOnlyWhileTheFileIsUnchanged) {
    write_text(p.db_file, varied_library(6000));
    set_mtime(p.db_file, 1'700'000'000);
    std::optional<PreloadedLibrary> pre = preload_library(p.db_file);
    ASSERT_TRUE(pre);
    const Games plain = LibraryStore(p.db_file).load_db();
    expect_same_records(pre->games, plain);
    ASSERT_EQ(pre->commands.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(pre->commands[i], plain[i]->command());
    EXPECT_EQ(pre->by_id.size(), 4900u);
    EXPECT_EQ(pre->by_id.at("g7"), pre->games[7]) << "the first record of an id";

    // The same unchanged file: the preloaded records themselves are taken.
    const GamePtr first = pre->games[0];
    Library lib(p.db_file);
    lib.load(std::move(pre));
    EXPECT_TRUE(lib.store().took_preloaded());
    EXPECT_EQ(lib.games().at(0), first);
    EXPECT_EQ(lib._get_by_id("g4899"), lib.games().at(4899));
    ASSERT_TRUE(lib.save());
    EXPECT_EQ(read_text(p.db_file), dump_games(plain)) << "saved as the plain load would";

    // Another file, or this one written since (same size, another time; or another content):
    // loaded afresh.
    const fs::path other = p.data_dir / "other.json";
    write_text(other, varied_library(10));
    LibraryStore other_store(p.db_file);
    EXPECT_EQ(other_store.load_db(preload_library(other)).size(), 6000u);
    EXPECT_FALSE(other_store.took_preloaded());

    write_text(p.db_file, varied_library(6000));
    set_mtime(p.db_file, 1'700'000'000);
    std::optional<PreloadedLibrary> before_touch = preload_library(p.db_file);
    ASSERT_TRUE(before_touch);
    set_mtime(p.db_file, 1'700'000'100);
    LibraryStore touched(p.db_file);
    const Games fresh = touched.load_db(std::move(before_touch));
    EXPECT_FALSE(touched.took_preloaded());
    EXPECT_EQ(fresh.at(1)->integer("added_ts"), 1'700'000'100 - 5999) << "filled from the file's new time";

    std::optional<PreloadedLibrary> before_write = preload_library(p.db_file);
    write_text(p.db_file, "[{\"id\": \"a\"},");  // now unreadable: the usual box and copy
    LibraryStore broken(p.db_file);
    orvan::testing::LogCapture capture;
    EXPECT_TRUE(broken.load_db(std::move(before_write)).empty());
    EXPECT_FALSE(broken.took_preloaded());
    EXPECT_TRUE(broken.load_failed());
    ASSERT_EQ(corrupt_copies(p.data_dir).size(), 1u);
    EXPECT_NE(capture.text().find("[ERROR]"), std::string::npos);
}

TEST_F(StoreTest, ALargeLibraryPreloadedInPartsIsTheLoadedOneInEitherLayout) {
    // Large enough to be read in parts; records without `added_ts` are filled from their place
    // in the whole library, whichever part they were read in.
    const std::string compact = varied_library(30000);
    const std::string indented = orvan::json::dumps(*orvan::json::parse(compact).value, 2);
    for (const std::string* text : {&compact, &indented}) {
        write_text(p.db_file, *text);
        set_mtime(p.db_file, 1'700'000'000);
        // What runs alongside the id index sees the finished records.
        size_t seen = 0;
        long long last_added = 0;
        std::optional<PreloadedLibrary> pre = preload_library(p.db_file, [&](const Games& games) {
            seen = games.size();
            last_added = games.at(29999)->integer("added_ts");
            throw std::runtime_error("ignored");
        });
        ASSERT_TRUE(pre);
        EXPECT_EQ(seen, 30000u);
        EXPECT_EQ(last_added, 1'700'000'000 - 1);
        const Games plain = LibraryStore(p.db_file).load_db();
        expect_same_records(pre->games, plain);
        EXPECT_EQ(pre->games.at(29999)->integer("added_ts"), 1'700'000'000 - 1);
        ASSERT_EQ(pre->commands.size(), plain.size());
        for (size_t i = 0; i < plain.size(); i += 997) EXPECT_EQ(pre->commands[i], plain[i]->command()) << i;
        EXPECT_EQ(pre->by_id.size(), 4900u);
        EXPECT_EQ(pre->by_id.at("g4899"), pre->games[4899]) << "the first record of an id";
    }
    // One element that is no object, far into the file: nothing preloaded.
    write_text(p.db_file, compact.substr(0, compact.size() - 1) + ", 7]");
    EXPECT_FALSE(preload_library(p.db_file));
}

TEST_F(StoreTest, NothingIsPreloadedFromAMissingOrUnreadableFile) {
    EXPECT_FALSE(preload_library(p.db_file)) << "missing";
    for (const std::string content : {"[{\"id\": \"a\"},", "{\"id\": \"a\"}", "[1]", "\xff[]"}) {
        write_text(p.db_file, content);
        orvan::testing::LogCapture capture;
        EXPECT_FALSE(preload_library(p.db_file)) << content;
        EXPECT_TRUE(corrupt_copies(p.data_dir).empty()) << "the preload leaves the file to the load";
        EXPECT_EQ(capture.text().find("[ERROR]"), std::string::npos) << "and says nothing";
    }
}
