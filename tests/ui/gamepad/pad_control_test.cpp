// The main window's gamepad mouse: F8, the start-up, the live restart, the status line, the
// stored `pad_mouse_autostart`, the activity flag and the stop at close.
#include <QShortcut>
#include <gtest/gtest.h>

#include "core/utils/prefs.h"
#include "qt_support/wait.h"
#include "ui/gamepad/pad_controller.h"
#include "ui/shell/window_fixture.h"
#include "ui/shell/window_lifecycle.h"

using namespace orvan;
using namespace orvan::testing;

namespace {

QShortcut* f8(ui::OrvanThelis& w) {
    for (QShortcut* s : w.findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::Key_F8)) return s;
    return nullptr;
}

std::optional<json::Json> stored(const WindowFixture& f, const char* key) {
    return prefs::PrefsStore(f.p.prefs_file).get(key);
}

}  // namespace

TEST(PadControl, F8SwitchesTheWorkerAndDecidesTheNextStart) {
    WindowFixture f;
    {
        auto w = f.open({});
        QTest::qWait(20);
        ASSERT_TRUE(w->pad_controller());
        EXPECT_FALSE(w->pad_controller()->worker()) << "no pad keys: off at start-up";
        QShortcut* key = f8(*w);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->context(), Qt::ApplicationShortcut);

        emit key->activated();
        ASSERT_TRUE(w->pad_controller()->worker());
        EXPECT_TRUE(w->pad_controller()->worker()->is_alive()) << "no pad connected: the worker waits for one";
        EXPECT_EQ(w->status_label()->text(), QStringLiteral("Contrôle souris manette : ON (F8 pour couper)"));
        EXPECT_EQ(stored(f, "pad_mouse_autostart"), json::Json(true));
    }
    {
        auto w = f.open_existing();
        ORVAN_WAIT_FOR(w->pad_controller()->worker(), 1000);  // started again by itself
        EXPECT_TRUE(w->pad_controller()->worker()->is_alive());
        emit f8(*w)->activated();
        EXPECT_FALSE(w->pad_controller()->worker());
        EXPECT_EQ(w->status_label()->text(), QStringLiteral("Contrôle souris manette : OFF (F8 pour activer)"));
        EXPECT_EQ(stored(f, "pad_mouse_autostart"), json::Json(false));
    }
    auto w = f.open_existing();
    QTest::qWait(20);
    EXPECT_FALSE(w->pad_controller()->worker());
    EXPECT_TRUE(f.prompts->shown.empty());
}

TEST(PadControl, LiveSettingsRestartOnlyARunningWorker) {
    WindowFixture f;
    auto w = f.open({});
    ui::PadController& pad = *w->pad_controller();
    auto given = json::parse(R"({"pad_sensitivity": 20.0, "pad_mouse_autostart": true, "theme": "x"})").value.value();
    w->_apply_pad_settings_live(given);
    EXPECT_FALSE(pad.worker()) << "storing does not start one";
    EXPECT_EQ(stored(f, "pad_sensitivity"), json::Json(20.0));
    EXPECT_FALSE(stored(f, "theme")) << "only the pad keys are copied";

    w->toggle_pad_mouse();
    ASSERT_TRUE(pad.worker());
    EXPECT_EQ(pad.worker()->settings().sensitivity, 20.0);
    const int before = pad.workers_started();
    w->_apply_pad_settings_live(json::parse(R"({"pad_poll_hz": 500})").value.value());
    EXPECT_EQ(pad.workers_started(), before + 1);
    ASSERT_TRUE(pad.worker() && pad.worker()->is_alive());
    EXPECT_EQ(pad.worker()->settings().poll_hz, 500);
    EXPECT_EQ(pad.worker()->settings().sensitivity, 20.0);
    EXPECT_EQ(w->status_label()->text(), QStringLiteral("Contrôle souris manette : ON (paramètres mis à jour)"));

    // A stored value that does not convert: the restart fails quietly, the old worker is gone.
    prefs::PrefsStore(f.p.prefs_file).set("pad_poll_hz", "vite");
    w->_apply_pad_settings_live(json::Json::object());
    EXPECT_FALSE(pad.worker());
    w->toggle_pad_mouse();
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "critical");
    EXPECT_EQ(f.prompts->shown[0].title, "OrvanThelis");
    EXPECT_EQ(f.prompts->shown[0].text.rfind("Impossible de démarrer le contrôle souris manette :\npad_poll_hz", 0), 0u)
        << f.prompts->shown[0].text;
    EXPECT_FALSE(pad.worker());
}

TEST(PadControl, WithoutTheComponentF8SaysWhyAndStartsNothing) {
    WindowFixture f;
    f.os.os().set_gamepad_unavailable("pas d'affichage X (DISPLAY n'est pas défini)");
    prefs::PrefsStore(f.p.prefs_file).set("pad_mouse_autostart", true);
    auto w = f.open_existing();
    QTest::qWait(20);
    EXPECT_FALSE(w->pad_controller()->worker()) << "start-up skips it";
    EXPECT_TRUE(f.prompts->shown.empty());
    w->toggle_pad_mouse();
    ASSERT_EQ(f.prompts->shown.size(), 1u);
    EXPECT_EQ(f.prompts->shown[0].kind, "information");
    EXPECT_EQ(f.prompts->shown[0].text,
              "Le module manette n'est pas disponible (XInput non détecté ou module manquant).\n"
              "pas d'affichage X (DISPLAY n'est pas défini)");
    EXPECT_FALSE(w->pad_controller()->worker());
    EXPECT_EQ(stored(f, "pad_mouse_autostart"), json::Json(true)) << "unchanged";
}

TEST(PadControl, TheActivityFlagFollowsTheWindowsAndReachesTheWorker) {
    WindowFixture f;
    platform::PadState full;
    full.thumb_lx = 32767;
    f.os.os().set_pad(full);
    auto w = f.open({});
    bool active = false;
    ui::PadController pad(w.get(), prefs::PrefsStore(f.p.prefs_file), *f.prompts, [&] { return active; }, {});
    EXPECT_FALSE(pad.activity_flag());
    pad.toggle_pad_mouse();
    ASSERT_TRUE(pad.worker());
    QTest::qWait(60);
    EXPECT_TRUE(f.os.os().calls().empty()) << "inactive: the pointer stays";

    active = true;
    QWidget other;
    other.setWindowTitle(QStringLiteral("autre"));
    other.show();  // a change of the visible windows
    ORVAN_WAIT_FOR(pad.activity_flag(), 1000);
    ORVAN_WAIT_FOR(!f.os.os().calls().empty(), 1000);
    EXPECT_EQ(f.os.os().calls().front(), "send_input: move 12 0");
    active = false;
    other.hide();
    ORVAN_WAIT_FOR(!pad.activity_flag(), 1000);

    // The close stops it (and waits at most a second).
    const auto hook = pad.close_hook();
    ASSERT_TRUE(hook.is_running());
    hook.request_stop();
    EXPECT_TRUE(hook.wait(std::chrono::milliseconds(1000)));
    hook.drop();
    EXPECT_FALSE(pad.worker());
}

TEST(PadControl, ClosingTheWindowStopsItsWorker) {
    WindowFixture f;
    auto w = f.open({});
    w->toggle_pad_mouse();
    ASSERT_TRUE(w->pad_controller()->worker());
    int quits = 0;
    w->lifecycle()->set_quit([&] { ++quits; });
    w->show();
    w->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(w->pad_controller()->worker());
}
