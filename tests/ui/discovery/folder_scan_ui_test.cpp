#include "ui/discovery/folder_scan_ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QtTest>

#include "core/discovery/scan_config.h"
#include "core/library/library.h"
#include "core/utils/json.h"
#include "qt_support/scripted_prompts.h"
#include "scan_test_support.h"
#include "support/discovery_fixtures.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "ui/discovery/merge_selection.h"
#include "ui/discovery/scan_controller.h"
#include "ui/discovery/scan_overlay.h"

namespace orvan::ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

class FolderScanTest : public ::testing::Test {
protected:
    struct Delivery {
        library::Games found;
        QString title;
    };

    FolderScanTest() {
        window.resize(640, 400);
        window.show();
        controller.set_time_limit(10s);
        controller.set_results_handler([this](const library::Games& found, const QString& t) {
            deliveries.push_back({found, t});
        });
        scan.set_delay_seconds(0);
        const fs::path games = env.root() / "games";
        orvan::testing::make_sized_file(games / "Alpha/Alpha.exe", 100);
        orvan::testing::make_sized_file(games / "Alpha/unins000.exe", 100);
        orvan::testing::make_sized_file(games / "Beta/bin/Beta.exe", 100);
        orvan::testing::make_sized_file(env.root() / "junk/Uninstall.exe", 100);
    }
    ~FolderScanTest() override {
        if (auto stop = scan.current_stop()) stop->store(true);
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::processEvents();
    }
    bool wait_delivered(size_t n = 1) {
        return scantest::wait_until([&] { return deliveries.size() >= n; }, 10000);
    }
    std::vector<std::string> names(const library::Games& games) const {
        std::vector<std::string> out;
        for (const auto& g : games) out.push_back(g->name());
        return out;
    }

    orvan::testing::LogCapture logs;  // first: outlives the tasks
    orvan::testing::TestEnv env;
    QWidget window;
    orvan::testing::ScriptedPrompts prompts;
    ScanController controller{&window, prompts};
    FolderScan scan{&window, prompts, controller};
    std::vector<Delivery> deliveries;
};

TEST_F(FolderScanTest, ChosenFoldersAreWalkedOffTheUiThreadAndHandedToTheResults) {
    discovery::set_scan_delay(0);  // the pause of the scan settings, when none is set here
    scan.set_delay_seconds(std::nullopt);
    // Two folders, one inside the other, and one that no longer exists.
    prompts.texts = {q(env.root() / "games") + QStringLiteral("|") + q(env.root() / "games/Alpha") +
                     QStringLiteral("|") + q(env.root() / "gone")};

    scan.scan_specific_dirs();
    EXPECT_TRUE(controller.scan_running());
    ASSERT_NE(controller.overlay(), nullptr);
    EXPECT_EQ(controller.overlay()->label()->text(),
              QStringLiteral("Sélection des jeux (dossiers choisis)…"));
    ASSERT_TRUE(wait_delivered());
    discovery::set_scan_delay(3);

    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].title, QStringLiteral("Sélection des jeux (dossiers choisis)"));
    EXPECT_EQ(names(deliveries[0].found), (std::vector<std::string>{"Alpha", "Beta"}));
    for (const auto& g : deliveries[0].found) {
        EXPECT_EQ(g->platform(), "Windows");
        EXPECT_EQ(g->tags(), "custom-scan");
    }

    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "existing_directories");
    EXPECT_EQ(prompts.shown[0].title, "Sélectionner un ou plusieurs dossiers");

    const std::string log = logs.text();
    EXPECT_THAT(log, HasSubstr("Début du scan: Dossiers choisis"));
    EXPECT_THAT(log, HasSubstr("Scan du dossier 2/2: " + (env.root() / "games/Alpha").string()));
    EXPECT_THAT(log, HasSubstr("Jeu déjà vu: Alpha.exe"));
    EXPECT_THAT(log, HasSubstr("Délai artificiel de 0 secondes pour la durée du scan..."));
    EXPECT_THAT(log, Not(HasSubstr((env.root() / "gone").string())));
}

TEST_F(FolderScanTest, CancelledDialogOrMissingFoldersStartNothing) {
    scan.scan_specific_dirs();  // the first dialog cancelled
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_FALSE(controller.scan_running());

    prompts.texts = {q(env.root() / "gone")};
    scan.scan_specific_dirs();
    EXPECT_FALSE(controller.scan_running());
    QTest::qWait(50);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(scan.current_stop(), nullptr);
}

TEST_F(FolderScanTest, RefusedWhileAScanRunsWithoutAskingForFolders) {
    auto gate = std::make_shared<scantest::Gate>();
    ASSERT_TRUE(controller._start_tasks({{QStringLiteral("Steam"), scantest::gated(gate, {})}},
                                        QStringLiteral("Sélection des jeux (plateformes)")));
    scan.scan_specific_dirs();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "information");
    EXPECT_EQ(prompts.shown[0].title, "OrvanThelis");
    EXPECT_EQ(prompts.shown[0].text, "Un scan est déjà en cours.");
    EXPECT_FALSE(scan.scan_dirs_threaded({q(env.root() / "games")}));
    gate->release();
    ASSERT_TRUE(wait_delivered());
}

TEST_F(FolderScanTest, CancellingStopsTheWalkDuringItsPause) {
    scan.set_delay_seconds(120);
    ASSERT_TRUE(scan.scan_dirs_threaded({q(env.root() / "games")}));
    ASSERT_TRUE(scantest::wait_until(
        [&] { return logs.text().find("Délai artificiel de 120 secondes") != std::string::npos; }));
    QTest::mouseClick(controller.overlay()->cancel_button(), Qt::LeftButton);
    EXPECT_FALSE(controller.scan_running());
    EXPECT_TRUE(scan.current_stop()->load());
    // The task ends long before its pause would have.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QTest::qWait(50);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(FolderScanTest, UninstallersOnlyOrKnownCommandsOfferNothing) {
    // The window's merge: a game already in the library under another platform is not offered.
    library::Games lib = {
        library::make_record({.id = "rs_1",
                              .name = "Beta",
                              .platform = "Rockstar",
                              .command = (env.root() / "games/Beta/bin/BETA.EXE").string()})};
    controller.set_results_handler([&](const library::Games& found, const QString& title) {
        SelectionHooks hooks;
        hooks.parent = &window;
        hooks.prompts = &prompts;
        _merge_with_selection(lib, found, title, hooks, [](library::Games&) {});
        deliveries.push_back({found, title});
    });
    ASSERT_TRUE(scan.scan_dirs_threaded({q(env.root() / "junk"), q(env.root() / "games/Beta")}));
    ASSERT_TRUE(wait_delivered());
    EXPECT_EQ(names(deliveries[0].found), std::vector<std::string>{"Beta"});
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Aucun nouveau jeu à ajouter.");
}

TEST(DroppedPaths, JoinTheShownFolderAtOnceAndAreSaved) {
    orvan::testing::TestEnv env;
    const fs::path db = env.root() / "games.json";
    library::Library lib(db);
    lib.append(library::make_record({.id = "f1", .name = "Jeux", .platform = "Folder"}));
    int refreshed = 0;
    lib.add_listener([&](const library::Change& c) {
        ++refreshed;
        EXPECT_TRUE(c.profiles);
        EXPECT_FALSE(c.animate);
    });

    // Nothing droppable: nothing saved, nothing refreshed.
    EXPECT_EQ(
        add_dropped_paths(lib, std::string("f1"),
                          {QStringLiteral("/x/site.url"), QStringLiteral("/x/cover.png")}),
        0);
    EXPECT_FALSE(fs::exists(db));
    EXPECT_EQ(refreshed, 0);

    EXPECT_EQ(add_dropped_paths(lib, std::string("f1"),
                                {QStringLiteral("/x/Jeu.exe"), QStringLiteral("/x/Raccourci.lnk"),
                                 QStringLiteral("/x/site.url"), QStringLiteral("/x/Jeu.exe")}),
              3);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(add_dropped_paths(lib, std::nullopt, {QStringLiteral("/y/Élan.bat")}), 1);
    EXPECT_EQ(refreshed, 2);

    library::Library reloaded(db);
    reloaded.load();
    ASSERT_EQ(reloaded.games().size(), 5u);
    const auto& g = reloaded.games();
    EXPECT_EQ(g[1]->name(), "Jeu");
    EXPECT_EQ(g[1]->platform(), "Custom");
    EXPECT_EQ(g[1]->tags(), "drop");
    EXPECT_EQ(g[1]->parent(), std::optional<std::string>("f1"));
    EXPECT_NE(g[1]->id(), g[3]->id());
    EXPECT_EQ(g[2]->command(), "/x/Raccourci.lnk");
    EXPECT_EQ(g[4]->name(), "Élan");
    EXPECT_EQ(g[4]->workdir(), "/y");
    EXPECT_EQ(g[4]->parent(), std::nullopt);
}

}  // namespace
}  // namespace orvan::ui
