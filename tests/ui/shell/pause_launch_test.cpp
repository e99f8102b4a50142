// Launching from the window (notice, counts, errors) and the resource pause.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "core/library/store.h"
#include "qt_support/scripted_prompts.h"
#include "qt_support/wait.h"
#include "support/recording_os.h"
#include "support/test_env.h"
#include "ui/library/launch_toast.h"
#include "ui/shell/orvanthelis.h"
#include "window_fixture.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

using namespace orvan;
using namespace orvan::testing;

namespace {

// Starts games from the window, and pauses and resumes it, checking notices, play counts, error
// boxes and the saved file. A launch returns before its outcome is known, so the tests select a
// row, start it, then wait for the pending launches to end, for the count or for a box. The system
// side is either recorded by f.os or played by a small fake opener with a chosen exit code, error
// text and delay. The pause is applied directly first, then through minimising and through the
// application's state.
struct Fixture : WindowFixture {
    // The window over `lib`, shown.
    std::unique_ptr<ui::OrvanThelis> make(const library::Games& lib) {
        auto w = open(lib);
        w->show();
        return w;
    }
};

void select_id(ui::OrvanThelis& w, const std::string& id) {
    // A failed ASSERT leaves just this helper, not the calling test, and needs a function that
    // returns void.
    ASSERT_TRUE(w.grid()->select_id(QString::fromStdString(id)));
}

}  // namespace

TEST(WindowLaunch, StoreUriGoesToTheShellAndIsCountedAndSaved) {
    Fixture f;
    auto w = f.make({library::make_record({.id = "s", .name = "Portail", .platform = "Steam",
                                           .command = "steam://rungameid/400"})});
    select_id(*w, "s");
    QApplication::setActiveWindow(w.get());
    // Return is sent to the grid, so the launch goes through key handling and not through
    // launch_selected().
    QTest::keyClick(w->grid(), Qt::Key_Return);
    ASSERT_NE(w->latest_toast(), nullptr);
    // Read before any wait: the notice must be up while the launch is still under way.
    EXPECT_EQ(w->latest_toast()->text(), QStringLiteral("Lancement en cours…\nPortail"));
    EXPECT_EQ(w->latest_toast()->duration_ms(), 1800);
    ORVAN_WAIT_FOR(w->launches_pending() == 0, 2000);
    EXPECT_EQ(f.os.os().calls(), std::vector<std::string>{"shell_open: steam://rungameid/400"});
    auto g = w->_get_by_id("s");
    EXPECT_EQ(g->play_count(), 1);
    // Only the length is checked, as the time differs from run to run.
    EXPECT_EQ(g->str("last_played").size(), 19u);
    // The count changes in memory before the file is written, so the file is read only once the
    // saves have ended.
    ASSERT_TRUE(w->library().wait_for_saves());
    EXPECT_NE(read_text(f.p.db_file).find("\"play_count\": 1"), std::string::npos) << "saved at once";
}

TEST(WindowLaunch, AnOpenerThatFailsShowsItsReasonAndCountsNothing) {
    Fixture f;
    auto w = f.make({library::make_record({.id = "x", .name = "Absent", .platform = "Custom",
                                           .command = "/nulle/part/jeu.exe"})});
    // Taken before the launch, so that the last check can show the failure wrote nothing.
    const std::string before = read_text(f.p.db_file);
    // The fake opener exits with code 2 after printing its message. Both must reach the box: the
    // message after the path, the code in brackets at the end.
    f.os.os().use_opener(platform::OpenerSettings{
        write_fake_program(f.env.work(), "opener", 2, "xdg-open: file '/nulle/part/jeu.exe' does not exist").string(),
        std::chrono::milliseconds(3000)});
    select_id(*w, "x");
    w->launch_selected();
    EXPECT_NE(w->latest_toast(), nullptr) << "the notice shows even when the start fails";
    ORVAN_WAIT_FOR(!f.prompts->shown.empty(), 3000);
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "critical");
    EXPECT_EQ(f.prompts->shown[0].title, "OrvanThelis");
    EXPECT_EQ(f.prompts->shown[0].text,
              "Erreur de lancement:\nimpossible d'ouvrir « /nulle/part/jeu.exe » : "
              "xdg-open: file '/nulle/part/jeu.exe' does not exist (code de sortie 2)");
    EXPECT_EQ(w->_get_by_id("x")->play_count(), 0);
    EXPECT_EQ(read_text(f.p.db_file), before);
}

TEST(WindowLaunch, ASlowOpenerNeverFreezesTheWindowAndCountsAfterTheWait) {
    Fixture f;
    auto w = f.make({library::make_record({.id = "s", .name = "Lent", .platform = "Steam",
                                           .command = "steam://rungameid/7"})});
    // The fake opener runs for longer than the 1200 ms it is allowed, so the launch is settled by
    // the end of the wait and not by an exit code.
    f.os.os().use_opener(platform::OpenerSettings{
        write_fake_program(f.env.work(), "opener", 0, "", 5).string(), std::chrono::milliseconds(1200)});
    select_id(*w, "s");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // One tick every 20 ms gives about 60 over the 1200 ms. The test asks for 20, which leaves
    // room for a slow machine but not for a blocked event loop.
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    w->launch_selected();
    // Far below the 1200 ms of the wait, so a launch that blocked on the opener would fail here.
    EXPECT_LT(clock.elapsed(), 300) << "the window does not wait for the opener";
    ASSERT_NE(w->latest_toast(), nullptr);
    EXPECT_EQ(w->_get_by_id("s")->play_count(), 0) << "counted only once the opener has had its say";
    ORVAN_WAIT_FOR(w->_get_by_id("s")->play_count() == 1, 4000);
    // 100 ms under the limit, to allow for timer rounding.
    EXPECT_GE(clock.elapsed(), 1100) << "the opener was still running: counted at the end of the wait";
    EXPECT_GE(ticks, 20) << "events kept flowing while the opener ran";
    ASSERT_TRUE(w->library().wait_for_saves());
    EXPECT_NE(read_text(f.p.db_file).find("\"play_count\": 1"), std::string::npos);
    EXPECT_TRUE(f.prompts->shown.empty());
}

TEST(WindowLaunch, FoldersAreNotLaunchedAndANewNoticeReplacesTheOld) {
    Fixture f;
    auto w = f.make({library::make_record({.id = "f", .name = "Dossier", .platform = "Folder"}),
                     library::make_record({.id = "a", .name = "A", .platform = "Steam", .command = "steam://rungameid/1"})});
    select_id(*w, "f");
    w->launch_selected();
    // Checked at once, together with the notice: a folder must be turned away before a launch
    // begins.
    EXPECT_TRUE(f.os.os().calls().empty());
    EXPECT_EQ(w->latest_toast(), nullptr);
    select_id(*w, "a");
    w->launch_selected();
    // A QPointer becomes null when the notice is deleted, so the wait below can accept either a
    // deleted or a hidden one without touching freed memory.
    QPointer<ui::LaunchToast> first = w->latest_toast();
    ASSERT_FALSE(first.isNull());
    // Started without waiting for the first launch. Replacing the notice must not drop that
    // launch, so the count ends at 2.
    w->launch_selected();
    ORVAN_WAIT_FOR(first.isNull() || !first->isVisible(), 1000);  // only the new notice stays up
    ASSERT_NE(w->latest_toast(), nullptr);
    EXPECT_TRUE(w->latest_toast()->isVisible());
    ORVAN_WAIT_FOR(w->launches_pending() == 0, 2000);
    EXPECT_EQ(w->_get_by_id("a")->play_count(), 2);
}

TEST(WindowPause, MinimisingPausesAndRestoringResumesIdempotently) {
    Fixture f;
    const auto desktop = f.env.home() / "Desktop";
    // Created before the window is opened, as the watcher must already list it in the check below.
    std::filesystem::create_directories(desktop);
    auto w = f.make({library::make_record({.id = "a", .name = "A", .platform = "Steam", .command = "steam://x/1"})});
    ASSERT_TRUE(w->folder_watcher()->directories().contains(QString::fromStdString(desktop.string())));
    // Applied twice, as minimising and losing the focus can both ask for a pause; the second call
    // must leave the state as it is.
    w->_apply_app_pause(true);
    w->_apply_app_pause(true);
    EXPECT_TRUE(w->is_paused());
    EXPECT_TRUE(w->folder_watcher()->signalsBlocked());
    EXPECT_TRUE(w->grid_controller()->animated_icons().anim_visible_set().isEmpty());
    // A folder change during the pause is not reported.
    write_text(desktop / "jeu1.lnk", "x");
    // Gives the change time to reach the watcher, so that an unchanged status means it was held
    // back and not merely late.
    QTest::qWait(300);
    EXPECT_EQ(w->status_label()->text(), QStringLiteral("Prêt."));
    w->_apply_app_pause(false);
    w->_apply_app_pause(false);
    EXPECT_FALSE(w->is_paused());
    EXPECT_FALSE(w->folder_watcher()->signalsBlocked());
    // A new name, so the directory changes again after the resume; the status must come from this
    // change.
    write_text(desktop / "jeu2.lnk", "x");
    ORVAN_WAIT_FOR((w->status_label()->text()) == (QStringLiteral("Changement détecté: %1 — penser à rescanner.")
                                  .arg(QString::fromStdString(desktop.string()))), 2000);
    EXPECT_EQ(w->status_label()->text(), QStringLiteral("Changement détecté: %1 — penser à rescanner.")
                                  .arg(QString::fromStdString(desktop.string())));

    w->showMinimized();
    // The window's state arrives through events, so the pause is awaited here, while the direct
    // calls above could be checked at once.
    ORVAN_WAIT_FOR(w->is_paused(), 1000);
    w->showNormal();
    ORVAN_WAIT_FOR(!w->is_paused(), 1000);
    // Called directly with the state, so the result is checked without a wait.
    w->on_application_state(Qt::ApplicationInactive);
    EXPECT_TRUE(w->is_paused());
    w->on_application_state(Qt::ApplicationActive);
    EXPECT_FALSE(w->is_paused());
}

TEST(WindowPause, ActivityTest) {
    Fixture f;
    auto w = f.make({});
    // A widget without a parent is a window of its own, and it gets a title because the activity
    // test looks for titled windows.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Autre fenêtre"));
    other.show();
    EXPECT_TRUE(w->_is_app_active()) << "another titled window of the program is shown";
    other.hide();
    // Whether the window is the active one depends on the platform the tests run on. Only when it
    // is not, and the other window is hidden, must the program count as inactive.
    if (!w->isActiveWindow()) {
        EXPECT_FALSE(w->_is_app_active());
    }
}
