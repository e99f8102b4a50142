// The settings dialog's download of the Steam icons: the checks before it, the progress window
// fed from the worker thread, "Annuler" stopping after the current game, and the result boxes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "core/utils/json.h"
#include "steam_dialog_fixture.h"
#include "ui/steam/steam_settings_dialog.h"

namespace orvan::ui {
namespace {

using namespace steamtest;
using json::Json;
namespace fs = std::filesystem;

// Drives the icon download from button or method call to result box, with a loopback server in
// Steam's place. A test writes the owned games into the cache file, gives routes to the icons that
// should succeed, queues the answer to the confirmation question and starts the batch; the
// worker's results then show in the progress window, the icon files, the server's request list and
// boxes(). The order matters: the cache must be on disk before dialog() first builds the Steam
// instances, and the answer must be queued before the download starts. Waiting goes through this
// helper because it keeps the event loop running, which the worker's signals need to reach the
// dialog.
bool wait_until(const std::function<bool()>& pred, int ms = 10000) {
    return QTest::qWaitFor(pred, ms);
}

// One owned game as a test describes it. With with_icon false the cache record gets an empty icon
// URL, so there is nothing to fetch for that game.
struct CachedGame {
    std::string appid;
    std::string name;
    bool with_icon = true;
};

class SteamIconsDownload : public SteamDialogTest {
protected:
    // The owned games are answered from a fresh cache entry, so the batch is what fetches the
    // icons; game `appid` has its icon at /img/<appid>.png.
    void cache_owned_games(const std::vector<CachedGame>& games) {
        // Seconds since the epoch, as a floating-point number. Using the present time is what
        // makes the entry fresh; an old one would send the dialog to the server for the library.
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        Json records = Json::array();
        for (const auto& g : games)
            records.push_back(
                Json{{"id", "steam_web_" + g.appid},
                     {"name", g.name},
                     {"platform", "Steam Web"},
                     {"command", "steam://rungameid/" + g.appid},
                     {"steam_appid", g.appid},
                     {"steam_img_icon_url", g.with_icon ? icon_url(g.appid) : std::string()}});
        // The entry's key ends in the Steam ID, which has to be the one in the stored
        // configuration: the fixture writes the same kId there. The time stands both on the file
        // as a whole and on the entry.
        const Json cache = {
            {"timestamp", now},
            {"data",
             {{std::string("owned_games_") + kId, {{"timestamp", now}, {"games", records}}}}}};
        testing::write_text(env.work() / "steam_cache.json", json::dumps(cache, 2));
    }
    // Points at the loopback server, so no icon request leaves the machine. The path must stay the
    // same as the one serve_icon() registers.
    std::string icon_url(const std::string& appid) const {
        return server.base_url() + "/img/" + appid + ".png";
    }
    // The body is plain text that names the game, so a test can tell which answer ended up in
    // which file. The delay holds the answer back and gives a test time to act while that game is
    // being fetched.
    void serve_icon(const std::string& appid, std::chrono::milliseconds delay = {}) {
        server.route("/img/" + appid + ".png",
                     testing::CannedResponse{200, "image/png", "PNG-" + appid, delay});
    }
    // Tells only that the file exists; its content is compared separately where it matters.
    bool icon_on_disk(const std::string& appid) { return fs::exists(icons().icon_file(appid)); }
};

// In the "kind|title|text" form of boxes(). The whole text is compared, so a change of wording in
// the dialog has to be made here too.
const char* const kConfirm =
    "question|Confirmer|Télécharger les icônes Steam pour tous vos jeux ?\n"
    "Cela peut prendre quelques minutes.";

TEST_F(SteamIconsDownload, ProgressWindowFollowsTheGamesTriedThenShowsTheCounts) {
    cache_owned_games({{"1", "Alpha"}, {"2", "Beta", false}, {"3", "Gamma"}});
    serve_icon("1");
    // Long enough for the checks and the screenshot below to run while the batch is still busy
    // with its last game.
    serve_icon("3", std::chrono::milliseconds(1500));
    SteamSettingsDialog& dlg = dialog();
    dlg.show();
    // Answers the confirmation in advance; the question comes up during the click itself.
    prompts.questions = {true};
    QTest::mouseClick(dlg.download_button(), Qt::LeftButton);

    ASSERT_TRUE(dlg.downloading());
    SteamDownloadProgress* progress = dlg.download_progress();
    ASSERT_NE(progress, nullptr);
    // Attached straight after the click, with no wait in between, so the first value is still to
    // come and is recorded.
    QSignalSpy values(progress->bar(), &QProgressBar::valueChanged);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    EXPECT_EQ(progress->bar()->minimum(), 0);
    EXPECT_EQ(progress->bar()->maximum(), 100);
    EXPECT_EQ(progress->cancel_button()->text(), QStringLiteral("Annuler"));
    EXPECT_FALSE(dlg.download_button()->isEnabled());
    EXPECT_EQ(dlg.download_button()->text(), QStringLiteral("Téléchargement..."));

    // Alpha is done, Beta has no icon (no progress for it), Gamma is held back by the server.
    ASSERT_TRUE(wait_until([&] { return progress->value() == 33; }));
    EXPECT_EQ(progress->label_text(), QStringLiteral("Téléchargement de Alpha..."));
    save_artifact(progress->grab(), QStringLiteral("steam_icons_progress.png"));
    dlg.reject();  // the dialog stays while the batch runs
    EXPECT_TRUE(dlg.isVisible());

    ASSERT_TRUE(wait_until([&] { return !dlg.downloading(); }));
    // From here on the progress pointer is no longer used, as its window has been given up; the
    // spy keeps the values it has recorded.
    EXPECT_EQ(dlg.download_progress(), nullptr);
    EXPECT_TRUE(dlg.download_button()->isEnabled());
    EXPECT_EQ(dlg.download_button()->text(), QStringLiteral("Télécharger les icônes Steam"));
    std::vector<int> seen;
    for (const auto& v : values) seen.push_back(v.at(0).toInt());
    // The step for Beta would be 2 of 3, or 66. Its absence shows that a game without an icon
    // reports no progress, while Gamma, as third of three, still brings the bar to 100.
    EXPECT_EQ(seen, (std::vector<int>{33, 100}));
    // Beta is counted in the middle line, with the icons already present, so the three counts add
    // up to the three games.
    EXPECT_EQ(boxes(), (std::vector<std::string>{kConfirm,
                                                 "information|Succès|Téléchargement terminé !\n\n"
                                                 "✅ 2 icônes téléchargées\n"
                                                 "⏭️ 1 icônes déjà présentes\n"
                                                 "❌ 0 échecs"}));
    EXPECT_TRUE(icon_on_disk("1"));
    EXPECT_FALSE(icon_on_disk("2"));
    EXPECT_EQ(testing::read_text(icons().icon_file("3")), "PNG-3");
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(SteamIconsDownload, AnnulerStopsAfterTheGameBeingFetched) {
    cache_owned_games({{"1", "Alpha"}, {"2", "Beta"}, {"3", "Gamma"}});
    // Keeps Alpha in progress for a second, so that the click on "Annuler" falls within its
    // download.
    serve_icon("1", std::chrono::milliseconds(1000));
    serve_icon("2");
    serve_icon("3");
    SteamSettingsDialog& dlg = dialog();
    dlg.show();
    prompts.questions = {true};
    dlg.download_steam_icons();
    SteamDownloadProgress* progress = dlg.download_progress();
    ASSERT_NE(progress, nullptr);
    // Seeing the request at the server proves that the fetch has begun; cancelling sooner could
    // stop the batch before its first game.
    ASSERT_TRUE(wait_until([&] { return server.requests_to("/img/1.png").size() == 1; }));

    QTest::mouseClick(progress->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(progress->label_text(), QStringLiteral("Annulation après le jeu en cours..."));
    // The request to stop cannot be made twice; the changed label tells the user why the window is
    // still there.
    EXPECT_FALSE(progress->cancel_button()->isEnabled());
    EXPECT_TRUE(progress->isVisible());  // up until Alpha is done

    ASSERT_TRUE(wait_until([&] { return !dlg.downloading(); }));
    EXPECT_TRUE(icon_on_disk("1"));
    EXPECT_FALSE(icon_on_disk("2"));
    // An empty request list is stronger than a missing file: it shows that Beta was never asked
    // for, not that its download failed.
    EXPECT_TRUE(server.requests_to("/img/2.png").empty());
    EXPECT_TRUE(server.requests_to("/img/3.png").empty());
    // A cancelled batch gets its own title and first line. Games that were not reached appear in
    // none of the counts: 1 + 0 + 0 for three games.
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{kConfirm,
                                        "information|OrvanThelis|Téléchargement annulé !\n\n"
                                        "✅ 1 icônes téléchargées\n"
                                        "⏭️ 0 icônes déjà présentes\n"
                                        "❌ 0 échecs"}));
    EXPECT_TRUE(dlg.download_button()->isEnabled());
}

TEST_F(SteamIconsDownload, ManyFailuresListFiveErrorsAndCountTheRest) {
    std::vector<CachedGame> games;
    // with_icon keeps its default of true, so each game has a URL to try and fails at the server
    // instead of being passed over.
    for (int i = 1; i <= 7; ++i) games.push_back({std::to_string(i), "G" + std::to_string(i)});
    cache_owned_games(games);  // no icon is served: each one fails
    SteamSettingsDialog& dlg = dialog();
    prompts.questions = {true};
    dlg.download_steam_icons();
    ASSERT_TRUE(wait_until([&] { return !dlg.downloading(); }));
    // Seven failures give five lines and a remainder of 7 - 5 = 2. The title stays "Succès"
    // because it stands for a batch that ran to its end, whatever became of the single icons.
    EXPECT_EQ(boxes(), (std::vector<std::string>{kConfirm,
                                                 "information|Succès|Téléchargement terminé !\n\n"
                                                 "✅ 0 icônes téléchargées\n"
                                                 "⏭️ 0 icônes déjà présentes\n"
                                                 "❌ 7 échecs\n\n"
                                                 "Erreurs :\n"
                                                 "Échec pour G1 (ID: 1)\n"
                                                 "Échec pour G2 (ID: 2)\n"
                                                 "Échec pour G3 (ID: 3)\n"
                                                 "Échec pour G4 (ID: 4)\n"
                                                 "Échec pour G5 (ID: 5)\n"
                                                 "... et 2 autres erreurs"}));
}

TEST_F(SteamIconsDownload, NeedsAStoredConfigurationAndAConfirmation) {
    // The fields hold values, but only the stored configuration counts.
    write_config(R"({"steam_id": ""})");
    // Opened only after the empty ID has been written, because the configuration file is read when
    // the instances are first built.
    SteamSettingsDialog& dlg = dialog();
    dlg.steam_id_edit()->setText(QString::fromUtf8(kId));
    dlg.download_steam_icons();
    // The check comes before the question: the warning is the only box, and no confirmation was
    // asked for.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"warning|Erreur|Configuration Steam incomplète"}));

    // Goes through the same configuration object that the open dialog holds, so the next attempt
    // sees the ID without a new dialog.
    ASSERT_TRUE(config().set_steam_id(kId));
    // Drops the first attempt's warning, so that the next comparison sees only the boxes of the
    // second.
    prompts.shown.clear();
    prompts.questions = {false};
    dlg.download_steam_icons();
    EXPECT_EQ(boxes(), (std::vector<std::string>{kConfirm}));
    EXPECT_FALSE(dlg.downloading());
    EXPECT_TRUE(dlg.download_button()->isEnabled());
    // Covers both attempts: neither the incomplete configuration nor the refused question led to a
    // single request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SteamIconsDownload, LibraryFailureShowsTheReason) {
    // No cache is written in this test, so the library has to be asked for at this path, and the
    // error answer ends the batch before the first icon.
    server.route(kSteamOwnedPath, testing::CannedResponse{500, "application/json", "{}", {}});
    SteamSettingsDialog& dlg = dialog();
    prompts.questions = {true};
    dlg.download_steam_icons();
    ASSERT_TRUE(wait_until([&] { return !dlg.downloading(); }));
    EXPECT_EQ(boxes(), (std::vector<std::string>{kConfirm,
                                                 "critical|Erreur|Échec du téléchargement :\n"
                                                 "Impossible de récupérer la bibliothèque : "
                                                 "Erreur de connexion à Steam"}));
    EXPECT_TRUE(dlg.download_button()->isEnabled());
    // The Steam Web API takes the key as part of the request, so an error message that quoted the
    // request would carry it into the log.
    EXPECT_EQ(logs.text().find(kKey), std::string::npos);
}

TEST_F(SteamIconsDownload, DialogGoingAwayStopsTheBatchAfterTheCurrentGame) {
    cache_owned_games({{"1", "Alpha"}, {"2", "Beta"}});
    // Long enough for the dialog to be destroyed while Alpha is still on its way.
    serve_icon("1", std::chrono::milliseconds(300));
    serve_icon("2");
    prompts.questions = {true};
    dialog().download_steam_icons();
    ASSERT_TRUE(wait_until([&] { return server.requests_to("/img/1.png").size() == 1; }));
    // Destroys the dialog in the middle of the batch, ahead of the fixture's own teardown, while
    // the Steam instances live on.
    m_dialog.reset();
    // Nothing more is fetched, and nothing reaches the destroyed dialog.
    ASSERT_TRUE(wait_until([&] { return icon_on_disk("1"); }));
    // Gives a wrongly started second request, or a late signal, time to show itself before the
    // checks that nothing happened.
    QTest::qWait(200);
    EXPECT_TRUE(server.requests_to("/img/2.png").empty());
    // Only the question was shown: a batch whose dialog is gone ends without a result box.
    EXPECT_EQ(boxes(), (std::vector<std::string>{kConfirm}));
}

}  // namespace
}  // namespace orvan::ui
