// The Steam settings dialog: its fields and texts, the checks of the entered values, saving,
// the connection test (stored values untouched), emptying the cache and the help boxes.
#include "ui/steam/steam_settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include "core/utils/json.h"
#include "qt_support/wait.h"
#include "steam_dialog_fixture.h"

namespace orvan::ui {
namespace {

using namespace steamtest;
using json::Json;

// Runs the Qt event loop while it polls `pred`, so timers and replies the dialog waits for can
// still arrive; a plain sleep would block them. Gives false when `ms` runs out, which is why
// callers wrap it in ASSERT_TRUE or EXPECT_TRUE.
bool wait_until(const std::function<bool()>& pred, int ms = 5000) {
    return QTest::qWaitFor(pred, ms);
}

// Text that does not parse gives a default-constructed Json rather than a dereference of an empty
// result, so the caller's own checks have to notice the missing content.
Json read_json(const std::string& text) {
    auto parsed = json::parse(text);
    return parsed.value ? *parsed.value : Json();
}

// Builds a reply with one player. The name is pasted in without escaping, so it must not hold
// quotes or backslashes. The default visibility 3 leads to the success message, while 1 leads to
// the private profile message in the failure test.
std::string player_body(const std::string& name, int visibility = 3) {
    return R"({"response": {"players": [{"communityvisibilitystate": )" +
           std::to_string(visibility) + R"(, "personaname": ")" + name + R"("}]}})";
}

// Runs `step` on the settings dialog once show_steam_settings_dialog has opened it; a dialog
// still open after 10 s is closed so that the test ends.
void when_dialog_opens(std::function<void(SteamSettingsDialog&)> step) {
    // On the heap because it has to outlive this function: callers arm it first and then enter
    // show_steam_settings_dialog, which blocks until the dialog closes. The timer frees itself in
    // its own handler.
    auto* timer = new QTimer;
    // Shared because the lambda's captures are const; the pointer lets the count grow from tick to
    // tick.
    auto ticks = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, step] {
        // Null while there is no modal widget or while another kind of dialog is in front; the
        // timer then tries again 10 ms later.
        auto* dlg = qobject_cast<SteamSettingsDialog*>(QApplication::activeModalWidget());
        // Ticks count up just while no dialog is found. At 10 ms a tick, 1000 misses make 10 s,
        // and the next miss gives up.
        if (dlg || ++*ticks > 1000) {
            // Must come before `step`: a step may run the event loop itself through wait_until,
            // and a timer still active would then start the same step a second time.
            timer->stop();
            timer->deleteLater();
            if (dlg) step(*dlg);
            // Closes a dialog that the step left open, since the blocked caller would otherwise
            // not return. A dialog the step has already accepted or cancelled is no longer
            // visible, so its result stays as it is.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* open = qobject_cast<SteamSettingsDialog*>(w); open && open->isVisible())
                    open->reject();
        }
    });
    timer->start();
}

TEST_F(SteamDialogTest, ShowsTheStoredConfigurationAndTheCacheState) {
    // Written before dialog() is called, so that the fields have stored values to show. 25 lies
    // inside the 5 to 60 range and has to appear unchanged.
    write_config(std::string(R"({"steam_id": ")") + kId + R"(", "timeout": 25})");
    SteamSettingsDialog& dlg = dialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Configuration Steam API"));
    EXPECT_TRUE(dlg.isModal());
    EXPECT_EQ(dlg.size(), QSize(500, 400));
    EXPECT_EQ(dlg.api_key_edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.api_key_edit()->text(), QString::fromUtf8(kKey));
    EXPECT_EQ(dlg.api_key_edit()->placeholderText(), QStringLiteral("Entrez votre clé API Steam"));
    EXPECT_EQ(dlg.steam_id_edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg.steam_id_edit()->text(), QString::fromUtf8(kId));
    EXPECT_EQ(dlg.timeout_spin()->value(), 25);
    EXPECT_EQ(dlg.timeout_spin()->suffix(), QStringLiteral(" secondes"));
    EXPECT_EQ(dlg.timeout_spin()->minimum(), 5);
    EXPECT_EQ(dlg.timeout_spin()->maximum(), 60);
    EXPECT_TRUE(dlg.use_cache_check()->isChecked());
    EXPECT_TRUE(dlg.save_button()->isDefault());
    EXPECT_TRUE(dlg.result_text()->isReadOnly());
    EXPECT_LE(dlg.result_text()->maximumHeight(), 100);
    // The last digit of the age is left out on purpose: "0:00:0" matches 0:00:00 up to 0:00:09, so
    // a slow start does not break the test.
    EXPECT_TRUE(dlg.result_text()->toPlainText().startsWith(
        QStringLiteral("Cache : 0 entrées, âge : 0:00:0")))
        << dlg.result_text()->toPlainText().toStdString();
    QStringList groups;
    // Titles are gathered in the order findChildren returns them, and the comparison below is
    // sensitive to order, so a moved, added or renamed group fails here.
    for (auto* g : dlg.findChildren<QGroupBox*>()) groups << g->title();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Configuration Steam"),
                                   QStringLiteral("Options avancées"),
                                   QStringLiteral("Test de connexion")}));
    QStringList buttons;
    for (auto* b :
         {dlg.api_help_button(), dlg.steam_id_help_button(), dlg.test_button(),
          dlg.clear_cache_button(), dlg.download_button(), dlg.cancel_button(), dlg.save_button()})
        buttons << b->text();
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("Comment obtenir une clé API ?"),
                           QStringLiteral("Comment trouver mon Steam ID ?"),
                           QStringLiteral("Tester la connexion"), QStringLiteral("Vider le cache"),
                           QStringLiteral("Télécharger les icônes Steam"),
                           QStringLiteral("Annuler"), QStringLiteral("Sauvegarder")}));

    // A child of a hidden window reports isVisible() as false whatever its own state. The dialog
    // must be on screen first, or the check of the progress bar would prove nothing.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_FALSE(dlg.test_progress()->isVisible());
    EXPECT_TRUE(save_artifact(dlg.grab(), QStringLiteral("steam_settings_dialog.png")));
}

TEST_F(SteamDialogTest, EnteredValuesAreCheckedBeforeAnyTestOrSave) {
    struct Case {
        const char* key;
        const char* id;
        const char* warning;
    };
    // Blank entries, including spaces and tabs, get the same warning as empty ones. The refused
    // ids have 5, 9 and 18 digits, then 16 digits and a letter, which has the right length of 17
    // but a wrong character, then one with a space inside.
    const Case cases[] = {
        {"", kId, "Veuillez entrer votre clé API Steam"},
        {"   ", kId, "Veuillez entrer votre clé API Steam"},
        {"NEW-KEY", "", "Veuillez entrer votre Steam ID"},
        {"NEW-KEY", " \t ", "Veuillez entrer votre Steam ID"},
        {"NEW-KEY", "12345", "Format de Steam ID invalide"},
        {"NEW-KEY", "123456789", "Format de Steam ID invalide"},
        {"NEW-KEY", "123456789012345678", "Format de Steam ID invalide"},
        {"NEW-KEY", "7656119800000000a", "Format de Steam ID invalide"},
        {"NEW-KEY", "7656 1198000000", "Format de Steam ID invalide"},
    };
    SteamSettingsDialog& dlg = dialog();
    // The raw text is kept, so that a rewrite with even one changed byte shows up after the loop.
    const std::string config_before = work_file("steam_config.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + c.id);
        // Without this the boxes of earlier cases would add up and the exact comparison below
        // would fail from the second case on.
        prompts.shown.clear();
        dlg.api_key_edit()->setText(QString::fromUtf8(c.key));
        dlg.steam_id_edit()->setText(QString::fromUtf8(c.id));
        QTest::mouseClick(dlg.save_button(), Qt::LeftButton);
        QTest::mouseClick(dlg.test_button(), Qt::LeftButton);
        const std::string box = std::string("warning|Erreur|") + c.warning;
        // One box from the save button and one from the test button, with the same text: both run
        // the same checks, and a single click must not warn twice.
        EXPECT_EQ(boxes(), (std::vector<std::string>{box, box}));
        EXPECT_FALSE(dlg.testing());
        EXPECT_TRUE(dlg.test_button()->isEnabled());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(work_file("steam_config.json"), config_before);
    EXPECT_EQ(stored_key(), std::optional<std::string>(kKey));
    // Checked once after the loop, which covers the test clicks of the nine cases together:
    // refused values did not reach the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SteamDialogTest, SavingStoresTrimmedValuesAndTheKeyOnlyInTheCredentialStore) {
    SteamSettingsDialog& dlg = dialog();
    // Blanks on both sides, a tab among them, must be gone from the stored key; the id below is
    // treated the same way.
    dlg.api_key_edit()->setText(QStringLiteral("  NEW-SECRET-KEY-42 \t"));
    dlg.steam_id_edit()->setText(QStringLiteral(" 76561198000000042 "));
    dlg.timeout_spin()->setValue(33);
    QTest::mouseClick(dlg.save_button(), Qt::LeftButton);

    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "information|Succès|Configuration Steam sauvegardée avec succès !"}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(stored_key(), std::optional<std::string>("NEW-SECRET-KEY-42"));
    const std::string file = work_file("steam_config.json");
    // Searches the raw text rather than one JSON field, so the key would be found under whatever
    // name it was written.
    EXPECT_EQ(file.find("NEW-SECRET-KEY-42"), std::string::npos) << file;
    const Json saved = read_json(file);
    EXPECT_EQ(saved.value("steam_id", ""), "76561198000000042");
    EXPECT_EQ(saved.value("timeout", 0), 33);
    EXPECT_EQ(saved.size(), 8u);  // every key of the configuration
    EXPECT_EQ(logs.text().find("NEW-SECRET-KEY-42"), std::string::npos);
}

TEST_F(SteamDialogTest, TimeLimitIsKeptWithinFiveToSixtySeconds) {
    // Pairs of stored and shown values: 3 is raised to 5 and 90 lowered to 60, while the limits 5
    // and 60 themselves stay as they are.
    const std::pair<int, int> cases[] = {{3, 5}, {90, 60}, {5, 5}, {60, 60}};
    for (auto [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        // The dialog and `steam` of the previous round are dropped before the file is rewritten,
        // so the next dialog cannot show a limit held in memory from that round.
        m_dialog.reset();
        steam.reset();
        write_config(std::string(R"({"steam_id": ")") + kId + R"(", "timeout": )" +
                     std::to_string(stored) + "}");
        SteamSettingsDialog& dlg = dialog();
        EXPECT_EQ(dlg.timeout_spin()->value(), shown);
        // Saved without touching the field: a stored 90 is shown as 60, and it is that 60 which
        // must replace the 90 in the file.
        dlg.save_config();
        EXPECT_EQ(read_json(work_file("steam_config.json")).value("timeout", 0), shown);
    }
}

TEST_F(SteamDialogTest, FailedSaveKeepsTheDialogOpenAndStoresNothing) {
    write_config(std::string(R"({"steam_id": ")") + kId + R"(", "timeout": 20})");
    const std::string before = work_file("steam_config.json");
    os.os().set_reachable(false);
    // A directory now sits at the path where the key file would be written, so writing the file
    // fails. Together with the unreachable keyring this leaves no place for the key.
    std::filesystem::create_directories(config().key_file());  // no private file either
    SteamSettingsDialog& dlg = dialog();
    dlg.api_key_edit()->setText(QStringLiteral("UNSAFE-KEY-77"));
    dlg.steam_id_edit()->setText(QStringLiteral("76561198000000042"));
    // 45 differs from the stored 20, as the new id differs from the stored one, so a partial save
    // would change the file compared below.
    dlg.timeout_spin()->setValue(45);
    // Shown so that the visibility check after the failed save means something; a dialog that was
    // not opened would be invisible anyway.
    dlg.show();
    dlg.save_config();
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "critical|Erreur|Erreur lors de la sauvegarde de la configuration"}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // The id and the time limit that came with the refused key are not saved either.
    EXPECT_EQ(work_file("steam_config.json"), before);
    EXPECT_EQ(logs.text().find("UNSAFE-KEY-77"), std::string::npos);
}

TEST_F(SteamDialogTest, WithoutAKeyringTheKeyIsSavedInAPrivateFileWithOneWarning) {
    os.os().set_reachable(false);
    SteamSettingsDialog& dlg = dialog();
    dlg.api_key_edit()->setText(QStringLiteral("FILE-KEY-88"));
    dlg.save_config();
    const std::string key_file = config().key_file().string();
    // ASSERT rather than EXPECT, because the following lines index boxes 0 and 1. The warning has
    // to come before the success message.
    ASSERT_EQ(boxes().size(), 2u);
    // rfind with position 0 tests for a prefix: it gives 0 when the text starts with it, and npos
    // otherwise.
    EXPECT_EQ(boxes()[0].rfind("warning|OrvanThelis|Aucun trousseau de clés", 0), 0u) << boxes()[0];
    // The warning must name the file the key went to, so the user can find it, but not the key
    // itself.
    EXPECT_NE(boxes()[0].find(key_file), std::string::npos) << boxes()[0];
    EXPECT_EQ(boxes()[0].find("FILE-KEY-88"), std::string::npos);
    EXPECT_EQ(boxes()[1], "information|Succès|Configuration Steam sauvegardée avec succès !");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(testing::read_text(key_file), "FILE-KEY-88\n");
    EXPECT_EQ(work_file("steam_config.json").find("FILE-KEY-88"), std::string::npos);

    // A second save in the same session says it no more.
    m_dialog.reset();
    // Just the dialog and the recorded boxes are reset, not `steam`, so this still counts as the
    // same session and the warning must stay away.
    prompts.shown.clear();
    SteamSettingsDialog& again = dialog();
    // The file ends with a newline, as checked above; the key read back from it must come without
    // one.
    EXPECT_EQ(again.api_key_edit()->text(), QStringLiteral("FILE-KEY-88"));
    again.save_config();
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "information|Succès|Configuration Steam sauvegardée avec succès !"}));
    EXPECT_EQ(logs.text().find("FILE-KEY-88"), std::string::npos);
}

TEST_F(SteamDialogTest, ConnectionTestUsesTheEnteredValuesAndKeepsTheStoredOnes) {
    // The 300 ms delay keeps the test in progress long enough for the checks right after the
    // click.
    server.route(kSteamPlayerPath,
                 testing::CannedResponse{200, "application/json", player_body("Élodie"),
                                         std::chrono::milliseconds(300)});
    SteamSettingsDialog& dlg = dialog();
    const std::string config_before = work_file("steam_config.json");
    dlg.api_key_edit()->setText(QStringLiteral(" ENTERED-KEY-1 "));
    dlg.steam_id_edit()->setText(QStringLiteral("76561198000000077"));
    dlg.show();
    QTest::mouseClick(dlg.test_button(), Qt::LeftButton);
    // The answer is held back, so the test is still running here.
    EXPECT_TRUE(dlg.testing());
    EXPECT_FALSE(dlg.test_button()->isEnabled());
    EXPECT_TRUE(dlg.test_progress()->isVisible());
    EXPECT_EQ(dlg.test_progress()->maximum(), 0);  // indeterminate
    EXPECT_EQ(config().get_api_key(), kKey);       // never swapped in, even for a moment

    // Stops here on a timeout, since the checks below read the final state of the result text, the
    // button and the progress bar.
    ASSERT_TRUE(wait_until([&] { return !dlg.testing(); }));
    EXPECT_EQ(dlg.result_text()->toPlainText(),
              QStringLiteral("✅ Connexion réussie - Profil : Élodie"));
    EXPECT_EQ(dlg.result_text()->styleSheet(), QStringLiteral("color: green;"));
    EXPECT_TRUE(dlg.test_button()->isEnabled());
    EXPECT_FALSE(dlg.test_progress()->isVisible());

    const auto requests = server.requests_to(kSteamPlayerPath);
    // One click gives one request, sent with the trimmed key and the entered id.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].param("key"), "ENTERED-KEY-1");
    EXPECT_EQ(requests[0].param("steamids"), "76561198000000077");
    EXPECT_EQ(config().get_api_key(), kKey);
    EXPECT_EQ(config().get_steam_id(), kId);
    EXPECT_EQ(stored_key(), std::optional<std::string>(kKey));
    EXPECT_EQ(work_file("steam_config.json"), config_before);
    EXPECT_EQ(logs.text().find("ENTERED-KEY-1"), std::string::npos);
    // A connection test reports in the result text of the dialog and opens no message box.
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SteamDialogTest, FailedConnectionTestsShowTheReasonInRed) {
    // Private profile, empty player list, HTTP 403 and a body that is not JSON. The last two share
    // one message, as both mean that no usable answer came back.
    const std::pair<testing::CannedResponse, const char*> cases[] = {
        {ok_json(player_body("Privé", 1)), "❌ Profil Steam privé - rendez votre profil public"},
        {ok_json(R"({"response": {"players": []}})"), "❌ Steam ID non trouvé"},
        {testing::CannedResponse{403, "text/html", "Forbidden", {}},
         "❌ Erreur de connexion à Steam"},
        {ok_json("pas du json"), "❌ Erreur de connexion à Steam"},
    };
    SteamSettingsDialog& dlg = dialog();
    const std::string config_before = work_file("steam_config.json");
    // Differs from the stored key, so the checks after the loop would notice if a failed test left
    // the entered key behind.
    dlg.api_key_edit()->setText(QStringLiteral("OTHER-KEY"));
    for (const auto& [response, shown] : cases) {
        SCOPED_TRACE(shown);
        // Set again before each run, so that the same dialog meets a new answer; the previous
        // round has finished by then.
        server.route(kSteamPlayerPath, response);
        dlg.test_connection();
        ASSERT_TRUE(wait_until([&] { return !dlg.testing(); }));
        EXPECT_EQ(dlg.result_text()->toPlainText(), QString::fromUtf8(shown));
        EXPECT_EQ(dlg.result_text()->styleSheet(), QStringLiteral("color: red;"));
        EXPECT_TRUE(dlg.test_button()->isEnabled());
    }
    EXPECT_EQ(config().get_api_key(), kKey);
    EXPECT_EQ(stored_key(), std::optional<std::string>(kKey));
    EXPECT_EQ(work_file("steam_config.json"), config_before);
}

TEST_F(SteamDialogTest, SaveDuringARunningTestIsKept) {
    // The 400 ms delay makes the save below fall inside the running test.
    server.route(kSteamPlayerPath, testing::CannedResponse{200, "application/json", player_body("Lent"),
                                                      std::chrono::milliseconds(400)});
    SteamSettingsDialog& dlg = dialog();
    dlg.api_key_edit()->setText(QStringLiteral("SAVED-WHILE-TESTING"));
    dlg.test_connection();
    // Without a test in progress at this point the save would not overlap with it, and the rest
    // would pass without proving anything.
    ASSERT_TRUE(dlg.testing());
    dlg.save_config();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The dialog is already accepted while its test goes on. The stored values are read after the
    // test has ended, because its end is the moment that could overwrite them.
    ASSERT_TRUE(wait_until([&] { return !dlg.testing(); }));
    // The test's end puts nothing back over the values just saved.
    EXPECT_EQ(stored_key(), std::optional<std::string>("SAVED-WHILE-TESTING"));
    // A newly built configuration has to get the key from storage, so this does not depend on what
    // the fixture's own object holds in memory.
    EXPECT_EQ(steam::SteamAPIConfig().get_api_key(), "SAVED-WHILE-TESTING");
}

TEST_F(SteamDialogTest, OpenedDialogGivesTrueOnlyAfterASuccessfulSave) {
    server.route(kSteamPlayerPath, ok_json(player_body("Élodie")));
    // A successful test then "Annuler": nothing stored, false.
    when_dialog_opens([&](SteamSettingsDialog& dlg) {
        dlg.api_key_edit()->setText(QStringLiteral("TESTED-ONLY"));
        QTest::mouseClick(dlg.test_button(), Qt::LeftButton);
        // Waits inside the step, on top of the loop that runs the modal dialog; the helper has
        // stopped its timer by now.
        EXPECT_TRUE(wait_until([&] { return !dlg.testing(); }));
        EXPECT_TRUE(dlg.result_text()->toPlainText().startsWith(QStringLiteral("✅ ")));
        QTest::mouseClick(dlg.cancel_button(), Qt::LeftButton);
    });
    // Blocks until the step armed above has closed the dialog, so when_dialog_opens has to be
    // called first.
    EXPECT_FALSE(show_steam_settings_dialog(nullptr, prompts, services()));
    EXPECT_EQ(stored_key(), std::optional<std::string>(kKey));

    // A rejected save, then a good one: true.
    when_dialog_opens([&](SteamSettingsDialog& dlg) {
        dlg.steam_id_edit()->setText(QStringLiteral("12345"));
        QTest::mouseClick(dlg.save_button(), Qt::LeftButton);
        // The refused id must leave the same dialog open, so that the user can correct it and save
        // again.
        EXPECT_TRUE(dlg.isVisible());
        dlg.steam_id_edit()->setText(QStringLiteral("76561198000000099"));
        // No key is typed in this round: the stored one that fills the field at opening satisfies
        // the check.
        QTest::mouseClick(dlg.save_button(), Qt::LeftButton);
    });
    EXPECT_TRUE(show_steam_settings_dialog(nullptr, prompts, services()));
    EXPECT_EQ(config().get_steam_id(), "76561198000000099");
    // Covers both openings: the first one, with its successful test and cancel, added no box.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "warning|Erreur|Format de Steam ID invalide",
                           "information|Succès|Configuration Steam sauvegardée avec succès !"}));
}

TEST_F(SteamDialogTest, EmptyingTheCacheAsksFirstAndBringsBackTheStoredValues) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Written before the dialog is built, which reads the cache state for its first text. The file
    // is 65 s old by its outer timestamp; the two items under "data" are the entries counted.
    testing::write_text(
        env.work() / "steam_cache.json",
        json::dumps(
            Json{{"timestamp", now - 65},
                 {"data",
                  {{"game_details_10", {{"timestamp", now}, {"details", {{"name", "X"}}}}},
                   {"game_details_20", {{"timestamp", now}, {"details", {{"name", "Y"}}}}}}}},
            2));
    SteamSettingsDialog& dlg = dialog();
    // 65 s reads as 0:01:05. The prefix stops before the last digit, so up to 0:01:09 is accepted,
    // which leaves about 4 s for a slow start.
    EXPECT_TRUE(dlg.result_text()->toPlainText().startsWith(
        QStringLiteral("Cache : 2 entrées, âge : 0:01:0")))
        << dlg.result_text()->toPlainText().toStdString();
    dlg.api_key_edit()->setText(QStringLiteral("TYPED-NOT-SAVED"));
    dlg.steam_id_edit()->setText(QStringLiteral("76561198000000055"));

    // The answer for the next question box: false declines, so both the cache file and the typed
    // values must be left alone.
    prompts.questions = {false};
    QTest::mouseClick(dlg.clear_cache_button(), Qt::LeftButton);
    EXPECT_EQ(read_json(work_file("steam_cache.json"))["data"].size(), 2u);
    EXPECT_EQ(dlg.api_key_edit()->text(), QStringLiteral("TYPED-NOT-SAVED"));

    prompts.questions = {true};
    QTest::mouseClick(dlg.clear_cache_button(), Qt::LeftButton);
    // The boxes were not cleared in between: one question from the declined click, then question
    // and success from the confirmed one.
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           "question|Confirmer|Êtes-vous sûr de vouloir vider le cache Steam ?",
                           "question|Confirmer|Êtes-vous sûr de vouloir vider le cache Steam ?",
                           "information|Succès|Cache Steam vidé avec succès !"}));
    const Json cache = read_json(work_file("steam_cache.json"));
    EXPECT_TRUE(cache["data"].empty());
    // After emptying, the fields are filled from the stored configuration again, so the typed but
    // unsaved key and id are gone.
    EXPECT_EQ(dlg.api_key_edit()->text(), QString::fromUtf8(kKey));
    EXPECT_EQ(dlg.steam_id_edit()->text(), QString::fromUtf8(kId));
    EXPECT_TRUE(dlg.result_text()->toPlainText().startsWith(
        QStringLiteral("Cache : 0 entrées, âge : 0:00:0")));
}

TEST_F(SteamDialogTest, HelpBoxesExplainAndOpenTheKeyPageOnRequest) {
    SteamSettingsDialog& dlg = dialog();
    // Answers for the next two choice boxes, in order: 1 closes the help, 0 opens the page.
    prompts.choices = {1, 0};
    QTest::mouseClick(dlg.api_help_button(), Qt::LeftButton);
    // Must be checked before the second click, which adds a call to the list.
    EXPECT_TRUE(os.os().calls().empty());  // "Fermer"
    QTest::mouseClick(dlg.api_help_button(), Qt::LeftButton);
    ORVAN_WAIT_FOR(!os.os().calls().empty(), 2000);  // opened off the UI thread
    EXPECT_EQ(os.os().calls(),
              (std::vector<std::string>{"shell_open: " + steam::get_steam_api_help_url()}));
    // The address comes from the same function the opened page is compared with, so the text and
    // the page cannot drift apart unnoticed.
    const std::string api_text =
        "\nComment obtenir une clé API Steam :\n\n1. Allez sur : " +
        steam::get_steam_api_help_url() +
        "\n2. Connectez-vous avec votre compte Steam"
        "\n3. Acceptez les conditions d'utilisation"
        "\n4. Entrez un nom de domaine (peut être 'localhost' pour les tests)"
        "\n5. Cliquez sur 'Register' pour obtenir votre clé API"
        "\n\n⚠️ Important : Gardez votre clé API secrète et ne la partagez jamais !";
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].kind, "choice");
    EXPECT_EQ(prompts.shown[1].title, "Aide - Clé API Steam");
    EXPECT_EQ(prompts.shown[1].text, api_text);

    QTest::mouseClick(dlg.steam_id_help_button(), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_EQ(prompts.shown[2].kind, "information");
    EXPECT_EQ(prompts.shown[2].title, "Aide - Steam ID");
    const std::string& id_text = prompts.shown[2].text;
    // Compares the start of the text here and its closing part below; the site named in between is
    // left unchecked.
    EXPECT_EQ(
        id_text.rfind("\nComment trouver votre Steam ID :\n\n1. Allez sur votre profil Steam\n"
                      "2. Votre Steam ID est dans l'URL : https://steamcommunity.com"
                      "/profiles/[VOTRE_STEAM_ID]\n3. Ou utilisez un site comme : ",
                      0),
        0u)
        << id_text;
    EXPECT_NE(id_text.find("\n\nLe Steam ID est un nombre à 17 chiffres (exemple : "
                           "76561198000000000)\n\n⚠️ Important : Votre profil Steam doit être "
                           "public pour que l'API fonctionne !"),
              std::string::npos);

    // A page that cannot be opened says why.
    prompts.choices = {0};
    // Makes the next system call fail with this reason, which must then appear in the error box.
    os.os().fail_next("aucun navigateur");
    QTest::mouseClick(dlg.api_help_button(), Qt::LeftButton);
    // Three boxes from before, the help box of this click and then the error make five. The error
    // comes later because the page is opened off the UI thread, so it has to be waited for before
    // index 4 is read.
    ORVAN_WAIT_FOR(prompts.shown.size() == 5u, 2000);
    EXPECT_EQ(prompts.shown[4].kind, "critical");
    EXPECT_EQ(prompts.shown[4].text, "Impossible d'ouvrir la page de la clé API Steam:\naucun navigateur");
}

}  // namespace
}  // namespace orvan::ui
