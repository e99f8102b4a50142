#include <gtest/gtest.h>

#include <thread>

#include "core/discovery/folder_scan.h"
#include "core/discovery/merge.h"
#include "core/discovery/providers.h"
#include "core/library/game_record.h"
#include "scan_test_util.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::discovery;
using namespace orvan::testing;

namespace {
library::GamePtr rec(const std::string& id, const std::string& platform, const std::string& command,
                     std::optional<std::string> parent = std::nullopt) {
    library::NewRecord r;
    r.id = id;
    r.name = id + " name";
    r.platform = platform;
    r.command = command;
    r.parent = parent;
    return library::make_record(r);
}
}  // namespace

TEST(MergePriority, PlatformTable) {
    const std::pair<const char*, int> cases[] = {
        {"Steam", 5},   {"Epic", 5},      {"GOG", 5},       {"Ubisoft", 5},   {"Battle.net", 5},
        {"Xbox", 5},    {"Rockstar", 5},  {" Steam ", 5},   {"Windows", 3},   {"Custom", 1},
        {"Origin/EA", 0}, {"Steam Web", 0}, {"steam", 0},   {"", 0},          {"Folder", 0},
    };
    for (const auto& [p, want] : cases) EXPECT_EQ(platform_priority(p), want) << p;
}

TEST(MergeScanResults, LibraryIdsAndCommandsAreNeverOfferedAgain) {
    ScanFixture fx;
    const library::Games library = {rec("steam_1", "Steam", "steam://rungameid/1"),
                                    rec("file_x", "Windows", "C:\\Games\\X\\X.exe"),
                                    rec("folder", "Folder", "")};
    const library::Games candidates = {
        rec("steam_1", "Steam", "steam://rungameid/1-changed"),  // id known
        rec("rs_x", "Rockstar", "c:/games/x/x.EXE"),              // command known
        rec("empty", "Custom", ""),                               // no command
        rec("epic_a", "Epic", "com.epicgames.launcher://apps/a", "some-folder"),
        rec("epic_a", "Epic", "com.epicgames.launcher://apps/a"),  // same id twice
    };
    const auto result = merge_scan_results(library, candidates);
    ASSERT_EQ(ids(result.records), std::vector<std::string>{"epic_a"});
    EXPECT_TRUE(result.records[0]->is_null("parent"));
    EXPECT_EQ(candidates[3]->parent(), "some-folder");  // the candidate itself is not changed
    EXPECT_NE(result.records[0].get(), candidates[3].get());
    EXPECT_EQ(result.accepted_ids, std::set<std::string>{"epic_a"});
}

TEST(MergeScanResults, OnePerCommandByPriorityWhateverTheArrivalOrder) {
    ScanFixture fx;
    const auto web = rec("steam_web_5", "Steam Web", "steam://rungameid/5");
    const auto local = rec("steam_5", "Steam", "steam://rungameid/5");
    for (const auto& order : {library::Games{web, local}, library::Games{local, web}}) {
        const auto r = merge_scan_results({}, order);
        EXPECT_EQ(ids(r.records), std::vector<std::string>{"steam_5"});
    }
    // A replaced record's id stays accepted; a dropped one's is not.
    EXPECT_EQ(merge_scan_results({}, {web, local}).accepted_ids,
              (std::set<std::string>{"steam_web_5", "steam_5"}));
    EXPECT_EQ(merge_scan_results({}, {local, web}).accepted_ids, std::set<std::string>{"steam_5"});

    // Origin/EA (0) loses to Rockstar (5); equal priorities keep the first; the slot is kept.
    const auto r = merge_scan_results(
        {}, {rec("origin_gta", "Origin/EA", "D:\\GTA\\gta5.exe"), rec("file_other", "Windows", "D:/Other.exe"),
             rec("rs_gta", "Rockstar", "d:/gta/GTA5.exe"), rec("bnet_gta", "Battle.net", "D:/GTA/gta5.exe"),
             rec("custom_o", "Custom", "d:\\other.exe")});
    EXPECT_EQ(ids(r.records), (std::vector<std::string>{"rs_gta", "file_other"}));
}

TEST(MergeScanResults, ShortcutsCollideWithTheirTargetsAndChosenRecordsAreStamped) {
    ScanFixture fx;
    const fs::path exe = fx.drives.c("Games/Jeu/Jeu.exe");
    make_sized_file(exe, 10);
    write_shell_link(fx.drives.c("Users/me/Desktop/Jeu.lnk"), "C:\\Games\\Jeu\\Jeu.exe");
    const library::Games library = {rec("lnk", "Custom", "C:\\Users\\me\\Desktop\\Jeu.lnk")};
    EXPECT_TRUE(merge_scan_results(library, {rec("file_jeu", "Windows", exe.string())}).records.empty());

    library::Games chosen = {rec("a", "Steam", "x", "folder"), rec("b", "Epic", "y")};
    chosen[1]->set("added_ts", 5);
    prepare_chosen(chosen, 1700000000);
    EXPECT_TRUE(chosen[0]->is_null("parent"));
    EXPECT_EQ(chosen[0]->integer("added_ts"), 1700000000);
    EXPECT_EQ(chosen[1]->integer("added_ts"), 5);
}

TEST(MergeScanResults, AGameAddedByItsWindowsPathIsNotOfferedByTheFolderScan) {
    ScanFixture fx;
    make_sized_file(fx.drives.c("GOG Games/Witcher/witcher.exe"), 2048);
    make_sized_file(fx.drives.c("GOG Games/Other/other.exe"), 2048);
    const library::Games library = {rec("manual", "Custom", "C:\\GOG Games\\Witcher\\witcher.exe")};
    const auto found = walk_folders({fx.drives.c("GOG Games").string()});
    ASSERT_EQ(found.size(), 2u);
    const auto result = merge_scan_results(library, found);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0]->name(), "other");
}

TEST(Providers, EnabledKeysFromThePreferences) {
    auto keys = [](const json::Json& prefs) {
        std::vector<std::string> out;
        for (const auto& p : enabled_providers(prefs)) out.push_back(p.key);
        return out;
    };
    const std::vector<std::string> defaults = {"steam", "epic", "gog", "ubisoft", "battlenet",
                                               "battlenet_reg", "xbox", "rockstar", "origin"};
    EXPECT_EQ(keys(json::Json::object()), defaults);
    EXPECT_EQ(keys(json::Json{{"providers", "not a mapping"}}), defaults);
    EXPECT_EQ(keys(json::Json{{"providers", json::Json::array({1})}}), defaults);
    const auto prefs = json::parse(R"({"providers": {"steam": 0, "steam_web": "oui", "epic": [],
        "gog": "", "ubisoft": null, "battlenet": false, "battlenet_reg": 0.0, "xbox": {},
        "rockstar": 2, "origin": true, "unknown": true}})");
    EXPECT_EQ(keys(*prefs.value), (std::vector<std::string>{"steam_web", "rockstar", "origin"}));
    EXPECT_EQ(find_provider("battlenet_reg")->title, "Battle.net (Registre)");
    EXPECT_FALSE(find_provider("nope"));
    EXPECT_TRUE(scanner_for("xbox", _scan_params()));
    EXPECT_TRUE(scanner_for("steam_web", _scan_params()));
}

TEST(ScanFailures, ClassificationAndLogLines) {
    const auto perm = std::make_exception_ptr(
        fs::filesystem_error("x", "/g/GOG Games", std::make_error_code(std::errc::permission_denied)));
    EXPECT_EQ(classify_scan_failure(perm), ScanFailureKind::Permission);
    EXPECT_EQ(scan_failure_message(ScanFailureKind::Permission, "GOG", scan_error_text(perm)),
              "Erreur de permission lors du scan GOG: [Errno 13] Permission denied: '/g/GOG Games'");
    const auto sys = std::make_exception_ptr(
        fs::filesystem_error("x", "/d", std::make_error_code(std::errc::io_error)));
    EXPECT_EQ(classify_scan_failure(sys), ScanFailureKind::System);
    EXPECT_EQ(scan_failure_message(ScanFailureKind::System, "Ubisoft", "boom"),
              "Erreur système lors du scan Ubisoft: boom");
    EXPECT_EQ(classify_scan_failure(std::make_exception_ptr(std::runtime_error("r"))),
              ScanFailureKind::Unexpected);
    EXPECT_EQ(scan_failure_message(ScanFailureKind::Unexpected, "Steam", "r"),
              "Erreur inattendue lors du scan Steam: r");
    EXPECT_EQ(classify_scan_failure(std::make_exception_ptr(ScanTimeoutError("t"))), ScanFailureKind::Timeout);
    EXPECT_EQ(scan_failure_message(ScanFailureKind::Timeout, "Xbox (PC)", ""), "Scan timeout pour Xbox (PC)");
}

TEST(ScanFailures, RunScannerLoggedKeepsGoing) {
    EXPECT_TRUE(run_scanner_logged("GOG", [] () -> library::Games { throw std::runtime_error("x"); }).empty());
    EXPECT_EQ(run_scanner_logged("Epic", [] { return library::Games{rec("epic_a", "Epic", "c")}; }).size(), 1u);
    // A scanner past its time limit is abandoned; its late result is discarded.
    const auto start = std::chrono::steady_clock::now();
    const auto late = run_scanner_logged(
        "Lent",
        [] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            return library::Games{rec("late", "Epic", "c")};
        },
        std::chrono::seconds(1));
    EXPECT_TRUE(late.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
    EXPECT_EQ(run_scanner_logged("Rapide", [] { return library::Games{rec("a", "Epic", "c")}; },
                                 std::chrono::seconds(5))
                  .size(),
              1u);
}
