#include "ui/discovery/scan_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>
#include <set>

#include "core/utils/prefs.h"
#include "qt_support/scripted_prompts.h"
#include "scan_test_support.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "ui/discovery/merge_selection.h"
#include "ui/discovery/scan_overlay.h"
#include "ui/discovery/select_games_dialog.h"

namespace orvan::ui {
namespace {

using namespace std::chrono_literals;
using scantest::game;
using scantest::Gate;
using ::testing::HasSubstr;

std::set<std::string> ids_of(const library::Games& games) {
    std::set<std::string> out;
    for (const auto& g : games) out.insert(g->id());
    return out;
}

class ScanControllerTest : public ::testing::Test {
protected:
    struct Delivery {
        library::Games found;
        QString title;
    };

    ScanControllerTest() {
        window.resize(800, 500);
        window.show();
        add_button = new QPushButton(QStringLiteral("➕ Ajouter jeux"), &window);
        add_menu = new QMenu(add_button);
        scan_action = add_menu->addAction(QStringLiteral("Scanner plateformes"));
        add_button->setMenu(add_menu);
        controller.set_scan_buttons({add_button});
        controller.set_time_limit(5s);
        controller.set_results_handler([this](const library::Games& found, const QString& t) {
            deliveries.push_back({found, t});
        });
    }
    ~ScanControllerTest() override {
        for (auto& g : gates) g->release();
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::processEvents();
    }

    std::shared_ptr<Gate> new_gate() {
        gates.push_back(std::make_shared<Gate>());
        return gates.back();
    }
    bool wait_idle(int ms = 5000) {
        return scantest::wait_until([this] { return !controller.scan_running(); }, ms);
    }
    bool wait_pending(int n) {
        return scantest::wait_until([this, n] { return controller.pending() == n; });
    }

    orvan::testing::LogCapture logs;  // first: outlives the tasks
    orvan::testing::TestEnv env;
    QWidget window;
    QPushButton* add_button = nullptr;
    QMenu* add_menu = nullptr;
    QAction* scan_action = nullptr;
    orvan::testing::ScriptedPrompts prompts;
    ScanController controller{&window, prompts};
    std::vector<Delivery> deliveries;
    std::vector<std::shared_ptr<Gate>> gates;
};

TEST_F(ScanControllerTest, GathersTheRecordsOfEveryTaskBehindTheOverlay) {
    auto gate = new_gate();
    QSignalSpy finished(&controller, &ScanController::scanFinished);
    ASSERT_TRUE(controller._start_tasks(
        {{QStringLiteral("Steam"), scantest::returning({game("s1", "S1", "Steam", "steam://1"),
                                                        game("s2", "S2", "Steam", "steam://2")})},
         {QStringLiteral("Epic"), scantest::gated(gate, {game("e1", "E1", "Epic", "epic://1")})},
         {QStringLiteral("GOG"), scantest::returning({})}},
        QStringLiteral("Sélection des jeux (plateformes)")));

    // While it runs: one scan at a time, controls and menu actions off, the overlay on top.
    EXPECT_TRUE(controller.scan_running());
    EXPECT_FALSE(add_button->isEnabled());
    EXPECT_FALSE(scan_action->isEnabled());
    ASSERT_NE(controller.overlay(), nullptr);
    EXPECT_TRUE(controller.overlay()->isVisible());
    EXPECT_EQ(controller.overlay()->geometry(), window.rect());
    EXPECT_FALSE(controller._start_tasks({}, QStringLiteral("Autre")));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "OrvanThelis");
    EXPECT_EQ(prompts.shown[0].text, "Un scan est déjà en cours.");

    ASSERT_TRUE(wait_pending(1));
    EXPECT_EQ(controller.overlay()->label()->text(),
              QStringLiteral("Sélection des jeux (plateformes)… (2 jeux trouvés)"));
    EXPECT_TRUE(deliveries.empty());

    gate->release();
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].title, QStringLiteral("Sélection des jeux (plateformes)"));
    EXPECT_EQ(ids_of(deliveries[0].found), (std::set<std::string>{"s1", "s2", "e1"}));
    EXPECT_EQ(deliveries[0].found.back()->id(), "e1");  // completion order
    EXPECT_TRUE(add_button->isEnabled());
    EXPECT_TRUE(scan_action->isEnabled());
    EXPECT_FALSE(controller.overlay()->isVisible());
    EXPECT_EQ(finished.count(), 1);

    const std::string text = logs.text();
    for (const char* line :
         {"Overlay de scan affiché: Sélection des jeux (plateformes)",
          "_on_task_done appelée: Epic - 1 jeux trouvés",
          "Ajout de 2 jeux de Steam à la liste d'accumulation",
          "État: 0 tâches restantes, 3 jeux accumulés",
          "Toutes les tâches terminées! 3 jeux trouvés au total", "Overlay de scan fermé",
          "Scan terminé, boutons réactivés", "Appel de _merge_with_selection avec 3 jeux"})
        EXPECT_THAT(text, HasSubstr(line));
}

TEST_F(ScanControllerTest, ATimedOutScannerIsDroppedWhileTheOthersArrive) {
    controller.set_time_limit(100ms);
    auto never = new_gate();
    controller._start_tasks(
        {{QStringLiteral("Lent"), scantest::gated(never, {game("late", "L", "Xbox", "x.exe")})},
         {QStringLiteral("Rapide"), scantest::returning({game("r", "R", "GOG", "C:/r/r.exe")})},
         {QStringLiteral("Cassé"), []() -> library::Games { throw std::runtime_error("boum"); }}},
        QStringLiteral("Scan"));
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(ids_of(deliveries[0].found), std::set<std::string>{"r"});
    const std::string text = logs.text();
    EXPECT_THAT(scantest::line_with(text, "Scan timeout pour Lent"), HasSubstr("[ERROR]"));
    EXPECT_THAT(scantest::line_with(text, "Erreur inattendue lors du scan Cassé: boum"),
                HasSubstr("[ERROR]"));
    EXPECT_TRUE(add_button->isEnabled());

    // The abandoned scanner ends later; nothing of it ever arrives.
    never->release();
    QTest::qWait(200);
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(ScanControllerTest, ACancelledScansLateCompletionsNeverReachTheNextScan) {
    auto old_gate = new_gate();
    controller._start_tasks(
        {{QStringLiteral("Ancien"), scantest::gated(old_gate, {game("old", "O", "Steam", "o")})}},
        QStringLiteral("Premier"));
    ASSERT_TRUE(old_gate->wait_entered(5s));

    // "Annuler" on the overlay: idle at once for the user.
    QPushButton* cancel = controller.overlay()->cancel_button();
    EXPECT_EQ(cancel->text(), QStringLiteral("Annuler"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(controller.scan_running());
    EXPECT_TRUE(controller.scan_cancelled());
    EXPECT_FALSE(controller.overlay()->isVisible());
    EXPECT_TRUE(add_button->isEnabled());

    auto new_gate_ = new_gate();
    ASSERT_TRUE(controller._start_tasks(
        {{QStringLiteral("Nouveau"), scantest::gated(new_gate_, {game("new", "N", "Epic", "n")})},
         {QStringLiteral("Vite"), scantest::returning({game("fast", "F", "GOG", "f")})}},
        QStringLiteral("Second")));
    EXPECT_FALSE(controller.scan_cancelled());
    ASSERT_TRUE(wait_pending(1));

    // The cancelled scan's task completes now, in the middle of the second scan.
    old_gate->release();
    ASSERT_TRUE(scantest::wait_until(
        [&] { return logs.text().find("Scan annulé pour Ancien") != std::string::npos; }));
    EXPECT_EQ(controller.pending(), 1);
    EXPECT_TRUE(controller.scan_running());

    new_gate_->release();
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].title, QStringLiteral("Second"));
    EXPECT_EQ(ids_of(deliveries[0].found), (std::set<std::string>{"new", "fast"}));
}

TEST_F(ScanControllerTest, CompletionsAfterCancelAreCountedDownAndDropped) {
    auto gate = new_gate();
    controller._start_tasks(
        {{QStringLiteral("A"), scantest::gated(gate, {game("a", "A", "GOG", "a")})}},
        QStringLiteral("Scan"));
    controller._cancel_current_scan();
    gate->release();
    ASSERT_TRUE(wait_pending(0));
    QTest::qWait(50);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_TRUE(controller.found_acc().empty());
    EXPECT_THAT(logs.text(), HasSubstr("Scan annulé pour A"));
}

TEST_F(ScanControllerTest, AMenuOpenedByHandHasItsEntriesSwitched) {
    QMenu loose;
    QAction* entry = loose.addAction(QStringLiteral("Scan dossier(s)"));
    controller.set_scan_buttons({add_button, &loose});
    controller._set_scan_buttons_enabled(false);
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_TRUE(loose.isEnabled());
    EXPECT_FALSE(add_button->isEnabled());
    controller._set_scan_buttons_enabled(true);
    EXPECT_TRUE(entry->isEnabled());
    EXPECT_TRUE(add_button->isEnabled());
}

TEST_F(ScanControllerTest, WithNoTaskTheScanCompletesAtOnce) {
    QSignalSpy finished(&controller, &ScanController::scanFinished);
    ASSERT_TRUE(controller._start_tasks({}, QStringLiteral("Vide")));
    EXPECT_FALSE(controller.scan_running());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_TRUE(deliveries[0].found.empty());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(controller.overlay()->isVisible());
    EXPECT_TRUE(add_button->isEnabled());
}

TEST_F(ScanControllerTest, AHiddenOrClosingWindowMergesNothing) {
    window.hide();
    controller._start_tasks(
        {{QStringLiteral("A"), scantest::returning({game("a", "A", "GOG", "a")})}},
        QStringLiteral("Caché"));
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(deliveries.empty());
    EXPECT_THAT(scantest::line_with(logs.text(), "Application fermée ou non visible, merge ignoré"),
                HasSubstr("[WARNING]"));

    window.show();
    auto gate = new_gate();
    controller._start_tasks(
        {{QStringLiteral("B"), scantest::gated(gate, {game("b", "B", "GOG", "b")})}},
        QStringLiteral("Fermeture"));
    EXPECT_FALSE(add_button->isEnabled());
    controller.set_closing();
    EXPECT_TRUE(add_button->isEnabled());
    EXPECT_FALSE(controller.scan_running());
    gate->release();
    ASSERT_TRUE(wait_pending(0));
    EXPECT_TRUE(deliveries.empty());
    EXPECT_THAT(logs.text(), HasSubstr("Application en cours de fermeture pour B"));
    EXPECT_FALSE(controller.overlay()->isVisible());
}

TEST_F(ScanControllerTest, OverlayCoversTheWindowAndFollowsItsSize) {
    controller._show_scan_overlay();
    ScanOverlay* overlay = controller.overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->objectName(), QStringLiteral("scanOverlay"));
    EXPECT_EQ(overlay->label()->text(), QStringLiteral("Analyse…"));
    EXPECT_EQ(overlay->progress_bar()->maximum(), 0);  // indeterminate
    EXPECT_FALSE(overlay->progress_bar()->isTextVisible());
    EXPECT_EQ(overlay->progress_bar()->width(), 400);
    EXPECT_THAT(overlay->styleSheet().toStdString(),
                HasSubstr("#scanOverlay{background:rgba(10,10,14,190);}"));
    EXPECT_EQ(overlay->geometry(), window.rect());
    window.resize(1000, 700);
    EXPECT_TRUE(
        scantest::wait_until([&] { return overlay->geometry() == QRect(0, 0, 1000, 700); }));
    controller._show_scan_overlay(QStringLiteral("Encore…"));
    EXPECT_EQ(controller.overlay(), overlay);  // created once, kept
    EXPECT_EQ(overlay->label()->text(), QStringLiteral("Encore…"));
    scantest::save_artifact(window.grab(), QStringLiteral("scan_overlay.png"));
    controller._hide_scan_overlay();
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(ScanControllerTest, ScanAllRunsTheEnabledProvidersInTableOrder) {
    const auto prefs_file = env.root() / "prefs.json";
    prefs::PrefsStore prefs(prefs_file);
    ASSERT_TRUE(prefs.set(
        "providers",
        json::Json{{"steam", false}, {"gog", 0}, {"ubisoft", "oui"}, {"steam_web", true}}));
    std::vector<std::string> ran;
    std::mutex ran_mutex;
    auto scanner = [&](std::string key) -> ScannerFn {
        return [&, key] {
            std::lock_guard lock(ran_mutex);
            ran.push_back(key);
            return library::Games{game("id-" + key, key, "Epic", "cmd-" + key)};
        };
    };
    ScannerTable table;
    for (const char* key : {"steam", "steam_web", "epic", "gog", "ubisoft", "origin", "inconnu"})
        table.push_back({key, QString::fromUtf8(key), scanner(key)});
    table[1].scan = {};  // no Steam Web scanner in this build: skipped
    controller.scan_all(prefs, table);
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].title, QStringLiteral("Sélection des jeux (plateformes)"));
    EXPECT_EQ(ids_of(deliveries[0].found),
              (std::set<std::string>{"id-epic", "id-ubisoft", "id-origin"}));
    EXPECT_THAT(logs.text(), HasSubstr("Scanner indisponible, ignoré: steam_web"));
}

TEST_F(ScanControllerTest, EveryPlatformOffEndsAtOnceWithNothingToAdd) {
    prefs::PrefsStore prefs(env.root() / "prefs.json");
    json::Json off = json::Json::object();
    for (const auto& entry : platform_scanners(discovery::_scan_params())) off[entry.key] = false;
    ASSERT_TRUE(prefs.set("providers", off));
    controller.set_results_handler([this](const library::Games& found, const QString& title) {
        SelectionHooks hooks{&window, &prompts, env.root() / "cache"};
        hooks.run_dialog = [](SelectGamesDialog&) { return true; };
        _merge_with_selection({}, found, title, hooks, {});
    });
    controller.scan_all(prefs, platform_scanners(discovery::_scan_params()));
    EXPECT_FALSE(controller.scan_running());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "OrvanThelis");
    EXPECT_EQ(prompts.shown[0].text, "Aucun nouveau jeu à ajouter.");
}

TEST(PlatformScanners, TableFollowsTheProvidersOrder) {
    const ScannerTable table = platform_scanners(discovery::_scan_params());
    std::vector<std::string> keys;
    for (const auto& e : table) keys.push_back(e.key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"steam", "steam_web", "epic", "gog", "ubisoft", "battlenet",
                                        "battlenet_reg", "xbox", "rockstar", "origin"}));
    EXPECT_EQ(table[6].title, QStringLiteral("Battle.net (Registre)"));
    EXPECT_EQ(table[7].title, QStringLiteral("Xbox (PC)"));
    for (const auto& e : table) EXPECT_TRUE(e.scan) << e.key;
}

}  // namespace
}  // namespace orvan::ui
