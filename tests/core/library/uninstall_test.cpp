// Uninstalling: routes by platform, the registrations offered in turn, the questions, the
// summary and the one commit; every side effect only recorded.
#include "core/library/uninstall.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/discovery/scan_test_util.h"
#include "library_fixture.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::library;
using namespace orvan::testing;

namespace {

// Answers the questions from a script (then no), records every box and question.
struct ScriptedHost : UninstallHost {
    std::deque<bool> answers;
    std::vector<std::string> seen;
    void information(const std::string& title, const std::string& text) override {
        seen.push_back("info " + title + " | " + text);
    }
    bool question(const std::string& title, const std::string& text) override {
        seen.push_back("ask " + title + " | " + text);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

const std::string kHklm = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kWow = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kHkcu = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Two registrations of "Nébula" (one per machine key, one per user), an unrelated one, one
// without an uninstall string.
RegFileWriter registrations() {
    RegFileWriter w;
    w.key(kHklm + "Other").sz("DisplayName", "Autre Programme").sz("UninstallString", "C:\\Autre\\unins.exe");
    w.key(kHklm + "{A1}").sz("DisplayName", "NÉBULA Deluxe").sz("UninstallString", "MsiExec.exe /X{A1}");
    w.key(kWow + "NoString").sz("DisplayName", "Nébula outils");
    w.key(kHkcu + "Nebula").sz("DisplayName", "Nébula (utilisateur)")
        .sz("UninstallString", "\"C:\\Jeux\\Nébula\\unins000.exe\" /SILENT");
    return w;
}

struct UninstallFixture : ::testing::Test {
    ScanFixture fx;
    Library lib{fx.env.app_paths().db_file};
    ScriptedHost host;
    void SetUp() override { fx.registry(registrations()); }
    void add(GamePtr g) { lib.append(std::move(g)); }
    std::vector<std::string> calls() { return fx.os.os().calls(); }
};

}  // namespace

TEST(UninstallRoutes, PlatformsCompareLowerCased) {
    const std::pair<const char*, const char*> cases[] = {
        {"Steam", "steam"},      {"STEAM", "steam"},        {"Steam Web", "generic"}, {"Steam Recent", "generic"},
        {"Epic", "epic"},        {"Origin/EA", "origin"},   {"origin", "origin"},     {"EA", "origin"},
        {"Ubisoft", "ubisoft"},  {"GOG", "gog"},            {"Battle.net", "generic"}, {"Xbox", "generic"},
        {"Custom", "generic"},   {" Steam", "generic"},     {"", "generic"},
    };
    for (const auto& [platform, key] : cases) EXPECT_STREQ(route_key(uninstall_route(platform)), key) << platform;
}

TEST(UninstallTexts, ConfirmationListsFiveNamesAndSummaryThreeFailures) {
    EXPECT_EQ(uninstall_confirmation_text({"Solo"}),
              "Êtes-vous sûr de vouloir désinstaller :\n\nSolo\n\nCette action supprimera le jeu de votre ordinateur.");
    EXPECT_EQ(uninstall_confirmation_text({"A", "B", "C", "D", "E", "F", "G"}),
              "Êtes-vous sûr de vouloir désinstaller ces 7 jeux :\n\n• A\n• B\n• C\n• D\n• E\n... et 2 autres\n\n"
              "Cette action supprimera les jeux de votre ordinateur.");
    EXPECT_EQ(uninstall_confirmation_text({"A", "B"}),
              "Êtes-vous sûr de vouloir désinstaller ces 2 jeux :\n\n• A\n• B\n\n"
              "Cette action supprimera les jeux de votre ordinateur.");
    EXPECT_EQ(uninstall_summary_text(2, {"w", "x", "y", "z"}),
              "Désinstallation terminée :\n\n✅ 2 jeu(s) désinstallé(s) avec succès\n❌ 4 échec(s) :\n"
              "  • w\n  • x\n  • y\n  ... et 1 autres");
    EXPECT_EQ(uninstall_summary_text(0, {"w"}), "Désinstallation terminée :\n\n❌ 1 échec(s) :\n  • w");
}

TEST_F(UninstallFixture, EveryRouteHandsOverAndTheSummaryCountsSuccessesAndFailures) {
    add(game("steam_570", "Dota", "steam://rungameid/570", "Steam"));
    add(game("steam_abc", "Cassé", "", "Steam"));
    add(game("epic_Fortnite", "Fortnite", "", "Epic"));
    add(game("origin_OFB-1", "Sims", "", "Origin/EA"));
    add(game("u1", "Tom", "", "Ubisoft"));
    add(game("g1", "Witcher", "", "GOG"));
    add(game("w1", "nébula", "C:\\Jeux\\Nébula\\n.exe", "Steam Web"));
    add(game("x1", "Sans rien", "", "Custom"));
    // yes to the confirmation; Dota: remove; Ubisoft…: keep; Nébula: no to the first
    // registration, yes to the second (a later key), then remove.
    host.answers = {true, true, false, false, false, false, false, true, true};
    const auto out = uninstall_games(lib, {"steam_570", "steam_abc", "epic_Fortnite", "origin_OFB-1", "u1", "g1", "w1", "x1"}, host);

    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "start_process: steam [steam://nav/games/details/570] in ",
                           "shell_open: com.epicgames.launcher://apps/Fortnite",
                           "shell_open: origin://uninstall/OFB-1",
                           "run_command_line: \"C:\\Jeux\\Nébula\\unins000.exe\" /SILENT",
                       }));
    EXPECT_EQ(out.successes, 6);
    EXPECT_EQ(out.failures, (std::vector<std::string>{"Cassé", "Sans rien"}));
    EXPECT_EQ(out.removed_ids, (std::vector<std::string>{"steam_570", "w1"}));
    EXPECT_FALSE(lib._get_by_id("steam_570"));
    EXPECT_TRUE(lib._get_by_id("u1"));
    ASSERT_TRUE(out.commit && out.commit->ok());
    EXPECT_EQ(LibraryStore(fx.env.app_paths().db_file).load_db().size(), 6u);

    const auto& s = host.seen;
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s[1], "info Steam | Page Steam du jeu ouverte.\nUtilisez Steam pour désinstaller 'Dota'.");
    EXPECT_EQ(s[2], "ask Supprimer de la bibliothèque | Le jeu 'Dota' a été désinstallé.\n\n"
                    "Voulez-vous aussi le supprimer de votre bibliothèque OrvanThelis ?");
    auto has = [&](const std::string& line) { return std::find(s.begin(), s.end(), line) != s.end(); };
    EXPECT_TRUE(has("info Epic Games | Epic Games Launcher ouvert.\nUtilisez le launcher pour désinstaller 'Fortnite'."));
    EXPECT_TRUE(has("info Origin/EA Desktop | Origin/EA Desktop ouvert.\nUtilisez le launcher pour désinstaller 'Sims'."));
    EXPECT_TRUE(has("info Ubisoft Connect | Veuillez ouvrir Ubisoft Connect manuellement pour désinstaller 'Tom'."));
    EXPECT_TRUE(has("info GOG Galaxy | Veuillez ouvrir GOG Galaxy manuellement pour désinstaller 'Witcher'."));
    EXPECT_TRUE(has("ask Uninstaller trouvé | Uninstaller trouvé pour 'NÉBULA Deluxe'.\n\nExécuter la désinstallation ?"));
    EXPECT_TRUE(has("ask Uninstaller trouvé | Uninstaller trouvé pour 'Nébula (utilisateur)'.\n\nExécuter la désinstallation ?"));
    EXPECT_FALSE(has("ask Uninstaller trouvé | Uninstaller trouvé pour 'Nébula outils'.\n\nExécuter la désinstallation ?"));
    EXPECT_EQ(s.back(), "info Désinstallation | Désinstallation terminée :\n\n✅ 6 jeu(s) désinstallé(s) avec succès\n"
                        "❌ 2 échec(s) :\n  • Cassé\n  • Sans rien");
}

TEST_F(UninstallFixture, NoAtTheConfirmationChangesAndSavesNothing) {
    add(game("steam_570", "Dota", "", "Steam"));
    host.answers = {false};
    const auto out = uninstall_games(lib, {"steam_570"}, host);
    EXPECT_FALSE(out.confirmed);
    EXPECT_FALSE(out.commit);
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(fs::exists(fx.env.app_paths().db_file));
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0].rfind("ask 🗑️ Désinstaller les jeux | Êtes-vous sûr", 0), 0u);
}

TEST_F(UninstallFixture, FoldersOnlyAndNothingSelected) {
    add(folder("f", "Jeux"));
    EXPECT_FALSE(uninstall_games(lib, {"f", "inconnu"}, host).confirmed);
    EXPECT_EQ(host.seen, (std::vector<std::string>{"info OrvanThelis | Aucun jeu sélectionné pour la désinstallation."}));
    host.seen.clear();
    uninstall_games(lib, {}, host);
    EXPECT_TRUE(host.seen.empty());
}

TEST_F(UninstallFixture, BlankNameMatchesNoRegistration) {
    EXPECT_TRUE(matching_uninstall_registrations("").empty());
    EXPECT_TRUE(matching_uninstall_registrations("   ").empty());
    ASSERT_EQ(matching_uninstall_registrations("nÉbula").size(), 2u);
    add(game("blank", "  ", "", "Custom"));
    host.answers = {true};
    const auto out = uninstall_games(lib, {"blank"}, host);
    EXPECT_EQ(out.failures, (std::vector<std::string>{"  "}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(UninstallFixture, ManualRouteOpensTheGamesFolderAndFailedHandOversAreFailures) {
    const fs::path exe = fx.drives.c("Jeux/Seul/seul.exe");
    write_text(exe, "MZ");
    add(game("m", "Seul", "C:\\Jeux\\Seul\\seul.exe", "Windows"));
    add(game("steam_10", "Échoue", "", "Steam"));
    // yes (confirm), yes (open the folder), no (keep the entry)
    host.answers = {true, true, false};
    fx.os.os().clear();
    const auto plan = plan_uninstall(*lib._get_by_id("m"));
    EXPECT_EQ(describe_uninstall_plan(plan), "generic\t" + exe.parent_path().string());
    const auto steam_plan = plan_uninstall(*lib._get_by_id("steam_10"));
    // The first route opens the folder; the Steam start then fails.
    struct FailingSteam : ScriptedHost {
        platform::OpResult start_process(const std::string&, const std::vector<std::string>&) override {
            return platform::OpResult::failure("steam introuvable");
        }
    } failing;
    failing.answers = host.answers;
    const auto out = uninstall_games(lib, {"m", "steam_10"}, failing);
    EXPECT_EQ(calls(), (std::vector<std::string>{"shell_open: " + exe.parent_path().string()}));
    EXPECT_EQ(out.successes, 1);
    EXPECT_EQ(out.failures, (std::vector<std::string>{"Échoue"}));
    EXPECT_NE(std::find(failing.seen.begin(), failing.seen.end(),
                        "ask Désinstallation manuelle | Aucun désinstalleur automatique trouvé pour 'Seul'.\n\n"
                        "Ouvrir le dossier du jeu pour désinstallation manuelle ?"),
              failing.seen.end());
    EXPECT_EQ(describe_uninstall_plan(steam_plan), "steam\tsteam steam://nav/games/details/10");
}

TEST_F(UninstallFixture, DryRunLines) {
    const std::pair<GamePtr, std::string> cases[] = {
        {game("steam_x", "X", "", "Steam"), "steam\tidentifiant Steam invalide : 'x'"},
        {game("epic_", "E", "", "Epic"), "epic\tidentifiant Epic Games absent"},
        {game("u", "Tom", "", "Ubisoft"), "ubisoft\tVeuillez ouvrir Ubisoft Connect manuellement pour désinstaller 'Tom'."},
        {game("n", "Nébula", "", "Xbox"),
         "generic\tNÉBULA Deluxe\tMsiExec.exe /X{A1}\tNébula (utilisateur)\t\"C:\\Jeux\\Nébula\\unins000.exe\" /SILENT"},
        {game("z", "Zzz", "", "Custom"), "generic\taucun désinstalleur trouvé"},
    };
    for (const auto& [g, line] : cases) EXPECT_EQ(describe_uninstall_plan(plan_uninstall(*g)), line) << g->id();
    EXPECT_TRUE(calls().empty());
}
