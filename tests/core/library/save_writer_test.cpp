// Saves written by the writer thread: the bytes of the synchronous save, only changed records
// made again, bursts coalesced in order, failures brought back to the owner's thread, reloads
// and the library's end waiting for the pending write.
#include "core/library/save_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/library/library.h"
#include "library_fixture.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::library;
using namespace orvan::testing;

namespace {

// Functions posted by the writer thread, run when the test says (its "event loop").
struct PostQueue {
    std::mutex mutex;
    std::vector<std::function<void()>> fns;
    Library::Post poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(mutex);
            fns.push_back(std::move(fn));
        };
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return fns.size();
    }
    void run() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(mutex);
            now.swap(fns);
        }
        for (auto& fn : now) fn();
    }
};

GamePtr rich(const std::string& id, const std::string& name) {
    GamePtr g = game(id, name, "C:\\Jeux\\" + name + ".exe");
    g->set("extra", Json::parse(R"({"nested": [1, 2.5, null, "é"], "empty": {}, "list": []})"));
    g->set("big", 1e16);
    return g;
}

}  // namespace

TEST(BackgroundSaves, WriteTheBytesOfTheSynchronousSaveAfterEveryKindOfChange) {
    TestEnv env;
    const fs::path db = env.app_paths().db_file;
    PostQueue posted;
    Library lib(db);
    lib.load();
    lib.save_in_background(posted.poster());
    using Step = std::pair<const char*, std::function<void(Library&)>>;
    const Step steps[] = {
        {"empty library", [](Library&) {}},
        {"appended",
         [](Library& l) {
             for (int i = 0; i < 40; ++i) l.append(rich("g" + std::to_string(i), "Élan ☃ " + std::to_string(i)));
         }},
        {"renamed through set", [](Library& l) { l._get_by_id("g3")->set("name", "Zorba — « nouveau »"); }},
        {"field erased", [](Library& l) { l._get_by_id("g5")->erase("extra"); }},
        {"changed through data()", [](Library& l) { l._get_by_id("g7")->data()["play_count"] = 12; }},
        {"removed", [](Library& l) { l.remove_if([](const GameRecord& g) { return g.id() == "g10"; }); }},
        {"removed then another made", [](Library& l) {
             l.remove_if([](const GameRecord& g) { return g.id() == "g11"; });
             l.append(rich("n1", "Nouveau"));
         }},
        {"reordered", [](Library& l) {
             l.update([](Games& games) -> std::optional<Change> {
                 std::reverse(games.begin(), games.end());
                 return std::nullopt;
             });
         }},
        {"a record copied", [](Library& l) { l.append(std::make_shared<GameRecord>(*l._get_by_id("g1"))); }},
        {"replaced", [](Library& l) { l.replace({rich("r1", "Un"), folder("f", "Dossier")}); }},
        {"emptied", [](Library& l) { l.replace({}); }},
    };
    for (const auto& [what, change] : steps) {
        change(lib);
        const CommitResult r = lib.commit({Change::Kind::Replaced, {}});
        EXPECT_EQ(r.status, CommitResult::Status::Queued) << what;
        ASSERT_TRUE(lib.wait_for_saves()) << what;
        EXPECT_EQ(read_text(db), dump_games(lib.games())) << what;
    }
    EXPECT_EQ(read_text(db), "[]");
    EXPECT_FALSE(fs::exists(LibraryStore(db).tmp_file()));
    EXPECT_EQ(posted.size(), 0u) << "nothing to report after successful writes";
}

TEST(RecordTexts, OnlyChangedOrNewRecordsAreMadeAgainAndHolesAreSkipped) {
    Games games;
    for (int i = 0; i < 300; ++i) games.push_back(rich("g" + std::to_string(i), "Jeu " + std::to_string(i)));
    RecordTexts texts;
    EXPECT_EQ(join_library_text(texts.snapshot(games)), dump_games(games));
    EXPECT_EQ(texts.last_made(), 300u);

    games[42]->set("favorite", true);
    games[43]->data();  // a writable access counts as a change
    EXPECT_EQ(join_library_text(texts.snapshot(games)), dump_games(games));
    EXPECT_EQ(texts.last_made(), 2u);

    std::rotate(games.begin(), games.begin() + 100, games.end());
    games.erase(games.begin() + 5);
    games.insert(games.begin() + 7, nullptr);  // a hole is not written
    EXPECT_EQ(join_library_text(texts.snapshot(games)), dump_games(games));
    EXPECT_EQ(texts.last_made(), 0u) << "moved records keep their texts";

    for (int i = 0; i < 50; ++i) games.push_back(rich("n" + std::to_string(i), "Neuf"));
    EXPECT_EQ(texts.prepare(games, 20), 30u);
    EXPECT_EQ(texts.prepare(games, 20), 10u);
    EXPECT_EQ(join_library_text(texts.snapshot(games)), dump_games(games));
    EXPECT_EQ(texts.last_made(), 10u) << "what was prepared is not made again";
    EXPECT_EQ(join_library_text({}), "[]");
}

TEST(SaveWriter, ABurstEndsInOneWriteOfTheLatestStateAndNeverAnOlderOneAfterANewer) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> writing{false};
    std::vector<std::string> written;
    std::vector<std::uint64_t> done;
    auto text = [](const std::string& s) {
        return SaveWriter::Texts{std::make_shared<const std::string>(s)};
    };
    {
        SaveWriter writer(
            [&](const std::string& t) {
                writing = true;
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return release; });
                written.push_back(t);
                return files::WriteResult{};
            },
            [&](std::uint64_t seq, const files::WriteResult&) { done.push_back(seq); });
        writer.submit(1, text("\"un\""));
        while (!writing) std::this_thread::yield();  // the first write has started
        for (std::uint64_t s = 2; s <= 5; ++s) writer.submit(s, text("\"v" + std::to_string(s) + "\""));
        EXPECT_FALSE(writer.idle());
        EXPECT_FALSE(writer.wait_idle(std::chrono::milliseconds(20))) << "a wait is bounded";
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        cv.notify_all();
        EXPECT_TRUE(writer.wait_idle(std::chrono::seconds(10)));
        EXPECT_TRUE(writer.idle());
        writer.submit(6, text("\"fin\""));  // written before the writer ends
    }
    EXPECT_EQ(written, (std::vector<std::string>{"[\n  \"un\"\n]", "[\n  \"v5\"\n]", "[\n  \"fin\"\n]"}));
    EXPECT_EQ(done, (std::vector<std::uint64_t>{1, 5, 6}));
}

TEST(BackgroundSaves, AFailedWriteReachesTheHandlerOnTheOwnersThreadOnceAndSettlesAsSaveFailed) {
    TestEnv env;
    write_text(env.root() / "plain-file", "x");
    const fs::path db = env.root() / "plain-file" / "games.json";  // a folder that cannot exist
    Library sync_lib(db);
    const CommitResult sync_result = sync_lib.commit({});
    ASSERT_EQ(sync_result.status, CommitResult::Status::SaveFailed);

    PostQueue posted;
    Library lib(db);
    std::vector<std::pair<std::string, std::thread::id>> reported;
    lib.set_save_failed_handler(
        [&](const SaveResult& r) { reported.emplace_back(r.reason(), std::this_thread::get_id()); });
    lib.save_in_background(posted.poster());
    int listened = 0;
    lib.add_listener([&](const Change&) { ++listened; });
    lib.append(game("a", "A"));
    EXPECT_EQ(lib.commit({Change::Kind::Added, {"a"}}).status, CommitResult::Status::Queued);
    EXPECT_EQ(listened, 1);
    for (int i = 0; i < 1000 && posted.size() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(posted.size(), 1u) << "the failure is posted to the owner's thread";
    EXPECT_TRUE(reported.empty()) << "and reported only there";
    posted.run();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].second, std::this_thread::get_id());
    EXPECT_FALSE(reported[0].first.empty());

    // Waiting for the write gives the synchronous result, the box before the caller goes on.
    const CommitResult settled = lib.commit_and_wait({Change::Kind::Edited, {"a"}});
    EXPECT_EQ(settled.status, CommitResult::Status::SaveFailed);
    EXPECT_EQ(settled.message, sync_result.message);
    EXPECT_EQ(reported.size(), 2u);
    posted.run();
    EXPECT_EQ(reported.size(), 2u) << "each failure is reported once";
}

TEST(BackgroundSaves, AReloadAndTheLibrarysEndWaitForThePendingWrite) {
    TestEnv env;
    const fs::path db = env.app_paths().db_file;
    fs::create_directories(db.parent_path());
    Games big;
    for (int i = 0; i < 20000; ++i) big.push_back(rich("g" + std::to_string(i), "Jeu " + std::to_string(i)));
    ASSERT_TRUE(LibraryStore(db).save_db(big));
    PostQueue posted;
    {
        Library lib(db);
        lib.load();
        lib.save_in_background(posted.poster());
        lib._get_by_id("g19999")->set("name", "Renommé");
        ASSERT_TRUE(lib.commit({Change::Kind::Edited, {"g19999"}}));
        lib.load();  // read once the write is done, never the file half replaced
        ASSERT_EQ(lib.games().size(), 20000u);
        EXPECT_EQ(lib._get_by_id("g19999")->name(), "Renommé");
        lib._get_by_id("g0")->set("name", "Dernier état");
        ASSERT_TRUE(lib.commit({Change::Kind::Edited, {"g0"}}));
    }  // the library's end writes what waits
    Library again(db);
    again.load();
    ASSERT_EQ(again.games().size(), 20000u);
    EXPECT_EQ(again._get_by_id("g0")->name(), "Dernier état");
    EXPECT_EQ(again._get_by_id("g19999")->name(), "Renommé");
}
