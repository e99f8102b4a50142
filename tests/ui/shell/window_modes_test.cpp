// The window modes: the framed window's saved size and place brought onto a screen, the
// full-screen position check; and, under a real window manager (openbox on an Xvfb of the test's
// own), framed ↔ full screen, the tray, a restart and the minimum size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "qt_support/artifacts.h"
#include "qt_support/wait.h"
#include "support/log_capture.h"
#include "support/process_runner.h"
#include "support/window_manager.h"
#include "ui/shell/window_geometry.h"
#include "ui/shell/window_lifecycle.h"
#include "window_fixture.h"

using namespace orvan;
using namespace orvan::testing;
using ui::OrvanThelis;

namespace {

// Covers window placement at three levels: the pure rectangle arithmetic, the window on whatever
// platform the test program was started with, and the window as a real window manager treats it.
// The last level runs in a second process: UnderAWindowManager starts this same executable again
// with DISPLAY, the xcb platform and ORVAN_TEST_WM set, and the WmWindowModes tests skip
// themselves unless this check finds them there. Those tests wait for the window manager's answer
// with a time limit, let a short settle time pass, then assert the final state again, so a late
// move is caught too.
bool under_wm() {
    return qEnvironmentVariable("ORVAN_TEST_WM") == QStringLiteral("1") &&
           QGuiApplication::platformName() == QStringLiteral("xcb");
}

std::string display_name() {
    return qEnvironmentVariable("DISPLAY").toStdString();
}

// Asks the X server about the window instead of relying on Qt's own record, so a test can tell
// that the window manager has really acted. winId() creates the native window if there is none
// yet.
XWindowFacts facts(QWidget& w) {
    return x_window_facts(display_name(), static_cast<unsigned long>(w.winId()));
}

QRect screen_rect() {
    return QGuiApplication::primaryScreen()->geometry();
}

// The part of the screen that panels and docks leave free. Framed windows are checked against this
// area, full-screen ones against screen_rect().
QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// True once at least one frame margin is non-zero. The frame is added by the window manager some
// time after show(), and frameGeometry() equals geometry() until then, so tests wait for this
// before they judge a frame's place.
bool framed(QWidget& w) {
    return !ui::frame_margins(w).isNull();
}

// The whole screen as a person sees it, window manager's frames included.
void save_screen(const char* name) {
    save_test_picture(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("window_modes"),
                      QString::fromUtf8(name));
}

// A window that follows the preferences; closing it does not end the test program.
std::unique_ptr<OrvanThelis> open_following_prefs(WindowFixture& f) {
    f.safe_mode = false;
    auto w = f.open_existing();
    w->lifecycle()->set_quit([] {});
    return w;
}

// Formats a rectangle for failure messages: QRect(40, 30, 1000, 700) gives "40,30 1000x700".
std::string rect_text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

}  // namespace

// ---- where a framed window goes ---------------------------------------------------------------

TEST(WindowGeometry, FramesAreBroughtInsideTheScreenTheyOverlapMost) {
    // Two screens side by side with different heights: the second covers x 1920 to 3199 and y 0 to
    // 1023, so a wrong choice of screen shows in both coordinates.
    const QRect left(0, 0, 1920, 1040), right(1920, 0, 1280, 1024);
    const QList<QRect> two{left, right};
    struct Case {
        const char* what;
        QRect frame;
        QList<QRect> screens;
        QRect expected;
    };
    // A frame that sticks out is pushed back just far enough: 2900 + 800 passes 3200, so x becomes
    // 3200 - 800 = 2400, and y becomes 1024 - 600 = 424. At x = 1800, 120 pixels lie on the left
    // screen and 680 on the right one, so the right one wins. A frame that counts as off is
    // centred on the fallback screen: (1920 - 800) / 2 = 560 and (1040 - 600) / 2 = 220. At x =
    // 1890 only 30 pixels are left on screen, which is too little to keep the place.
    const Case cases[] = {
        {"inside already: unchanged", {100, 80, 900, 600}, two, {100, 80, 900, 600}},
        {"over the right edge of the last screen", {2900, 500, 800, 600}, two, {2400, 424, 800, 600}},
        {"mostly on the second screen", {1800, 100, 800, 600}, two, {1920, 100, 800, 600}},
        {"off every screen (monitor unplugged)", {5000, 3000, 800, 600}, two, {560, 220, 800, 600}},
        {"the right screen unplugged", {2200, 100, 800, 600}, {left}, {560, 220, 800, 600}},
        {"a sliver left on screen counts as off", {1890, 100, 800, 600}, {left}, {560, 220, 800, 600}},
        {"above the top: moved down", {300, -200, 800, 600}, two, {300, 0, 800, 600}},
        {"larger than the screen: shrunk to it", {-50, -50, 3000, 2000}, {left}, {0, 0, 1920, 1040}},
        {"no screen known: unchanged", {5000, 3000, 800, 600}, {}, {5000, 3000, 800, 600}},
    };
    // The third argument is the fallback screen on which lost frames are centred; it stays the
    // left one even where the list of screens is empty.
    for (const Case& c : cases)
        EXPECT_EQ(ui::fit_on_screens(c.frame, c.screens, left), c.expected) << c.what;
}

TEST(WindowGeometry, SavedGeometryIsReadOnlyWhenWhole) {
    TestEnv env;
    const auto app = env.app_paths();
    prefs::PrefsStore prefs(app.prefs_file);
    // The negative x must survive the round trip, since a window may start left of the main
    // screen; maximized is true so that a value lost and defaulted to false would be noticed.
    ui::SavedGeometry g{QRect(-30, 40, 900, 600), true};
    ASSERT_TRUE(ui::save_window_geometry(prefs, g));
    const auto back = ui::load_window_geometry(prefs);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->rect, g.rect);
    EXPECT_TRUE(back->maximized);
    // Each text breaks one condition: not an object, a missing height, a number given as a string,
    // a zero width, a fraction, and two numbers beyond the 32-bit range of QRect's int (at most
    // 2147483647). One bad field rejects the whole geometry; nothing is repaired or half used.
    const char* broken[] = {
        R"("900x600")",
        R"({"x": 1, "y": 2, "width": 900})",
        R"({"x": 1, "y": 2, "width": "900", "height": 600})",
        R"({"x": 1, "y": 2, "width": 0, "height": 600})",
        R"({"x": 1, "y": 2, "width": 900.5, "height": 600})",
        R"({"x": 1e12, "y": 2, "width": 900, "height": 600})",
        R"({"x": 1, "y": 2, "width": 900, "height": 99999999999})",
    };
    for (const char* text : broken) {
        // Overwrites the value of the round before, so each text is judged alone. The assertion
        // matters: after a failed set(), the load would be judging the previous text.
        ASSERT_TRUE(prefs.set(ui::kWindowGeometryKey, prefs::Json::parse(text)));
        EXPECT_FALSE(ui::load_window_geometry(prefs).has_value()) << text;
    }
}

// A full-screen window found elsewhere than (0, 0) is moved there, with its log line.
TEST(WindowModes, FullScreenPlaceIsCorrected) {
    WindowFixture f;
    auto w = f.open({});
    w->show();
    // Started only after show(), so that the log holds just what going full screen writes.
    LogCapture log;
    w->enter_fullscreen();
    QTest::qWait(400);  // the check after the platform answered: nothing to correct
    EXPECT_EQ(log.text().find("Correction position fenêtre"), std::string::npos) << log.text();
    w->move(3, 4);  // where a window manager that ignored the request would leave it
    const QRect g = w->geometry();
    // Guards the rest of the test: if the move had no effect, there would be nothing to correct
    // and no line to look for.
    ASSERT_NE(g.topLeft(), QPoint(0, 0));
    // Called directly instead of waiting for the delayed check, so the result does not depend on
    // timing.
    w->_correct_fullscreen_position();
    // The line quotes the geometry from before the correction, which is why g is read before the
    // call: a window at (3, 4) is logged as "(3, 4, width, height) -> (0,0)".
    const std::string line = "ui.shell: Correction position fenêtre: (" + std::to_string(g.x()) + ", " +
                             std::to_string(g.y()) + ", " + std::to_string(g.width()) + ", " +
                             std::to_string(g.height()) + ") -> (0,0)";
    EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
    EXPECT_EQ(w->geometry().topLeft(), QPoint(0, 0));
}

// The saved size differs from the default one, so using it by mistake would show in size(). The
// fixture's safe_mode is left as it is here, whereas open_following_prefs() turns it off. Closing
// is the step at which a window could write its own geometry over the saved one, hence the second
// look at the preferences after close().
TEST(WindowModes, SafeModeNeitherUsesNorOverwritesTheSavedGeometry) {
    WindowFixture f;
    prefs::PrefsStore prefs(f.p.prefs_file);
    ASSERT_TRUE(ui::save_window_geometry(prefs, {QRect(40, 30, 1000, 700), false}));
    auto w = f.open({});
    w->show();
    EXPECT_EQ(w->size(), QSize(OrvanThelis::kWindowWidth, OrvanThelis::kWindowHeight));
    w->lifecycle()->set_quit([] {});
    w->close();
    EXPECT_EQ(ui::load_window_geometry(prefs)->rect, QRect(40, 30, 1000, 700));
}

// ---- under a window manager (in the child process started below) -----------------------------

// How long the window manager may take to answer (it is slower on a loaded machine).
constexpr int kWmWaitMs = 5000;

TEST(WmWindowModes, FramedToFullScreenAndBackTwice) {
    if (!under_wm()) GTEST_SKIP() << "runs in the child process under a window manager";
    WindowFixture f;
    auto w = f.open({});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Being exposed is not enough: the frame margins can reach Qt later than the first paint.
    ORVAN_WAIT_FOR(framed(*w), kWmWaitMs);
    LogCapture log;
    QWidget* footer = w->status_label()->parentWidget();
    // The second round catches state left over from the first, such as window flags or a size that
    // is not restored.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w->enter_fullscreen();
        // The window manager answers in its own time (slower on a loaded machine), then the
        // settle check runs.
        ORVAN_WAIT_FOR(w->isFullScreen() && w->geometry() == screen_rect(), kWmWaitMs);
        // Lets the delayed position check run, so the assertions below see the place where the
        // window stays and not one it only passes through.
        QTest::qWait(300);
        EXPECT_EQ(w->geometry(), screen_rect()) << rect_text(w->geometry());
        EXPECT_TRUE(w->isFullScreen());
        EXPECT_TRUE(w->fullscreen_button()->isChecked());
        // A window of the right size may still lay out its content past the screen's lower edge,
        // so the footer is mapped to screen coordinates and must lie wholly inside.
        const QRect footer_on_screen(footer->mapToGlobal(QPoint(0, 0)), footer->size());
        EXPECT_TRUE(screen_rect().contains(footer_on_screen)) << rect_text(footer_on_screen);
        if (round == 0) save_screen("fullscreen_from_framed.png");

        w->exit_fullscreen();
        // Both conditions are needed: the full-screen state can be dropped before the frame is
        // back, and the frame is part of what is measured next.
        ORVAN_WAIT_FOR(!facts(*w).fullscreen_state && framed(*w), kWmWaitMs);
        QTest::qWait(300);
        EXPECT_EQ(w->size(), QSize(OrvanThelis::kWindowWidth, OrvanThelis::kWindowHeight));
        EXPECT_TRUE(available().contains(w->frameGeometry())) << rect_text(w->frameGeometry());
        EXPECT_EQ(w->fullscreen_button()->text(), QStringLiteral("⤢ Mode fenêtre"));
    }
    // The window manager puts the window in place itself; on a loaded machine it may answer
    // after the settle check, which then moves the window to (0, 0) and says so.
    const std::string text = log.text();
    const std::string_view line = "Correction position fenêtre: (";
    // Passes when no correction was logged; if one was, its first line must go on with ": (" after
    // the prefix, as the real message does. Requiring silence would make the test fail on a slow
    // machine.
    if (const size_t at = text.find("Correction position fenêtre"); at != std::string::npos) {
        EXPECT_EQ(text.compare(at, line.size(), line), 0) << text;
    }
    save_screen("window_mode_750x500.png");
}

TEST(WmWindowModes, FullScreenAtStartThenTrayRestoreFitsTheScreen) {
    if (!under_wm()) GTEST_SKIP() << "runs in the child process under a window manager";
    WindowFixture f;
    prefs::PrefsStore prefs(f.p.prefs_file);
    // Written before the window is opened. With this preference close() refuses the close event
    // and returns false, and the window is minimized in place of ending the program.
    ASSERT_TRUE(prefs.set("on_close", "minimize"));
    auto w = open_following_prefs(f);  // full screen by default
    w->show_in_chosen_mode();
    ORVAN_WAIT_FOR(w->geometry() == screen_rect() && facts(*w).fullscreen_state, kWmWaitMs);
    EXPECT_TRUE(w->is_fullscreen_mode());

    EXPECT_FALSE(w->close());
    ORVAN_WAIT_FOR(w->isMinimized(), kWmWaitMs);
    // Calls the restore step directly, without a tray icon to click on.
    w->lifecycle()->_tray_restore();
    ORVAN_WAIT_FOR(w->isVisible() && !w->isMinimized() && framed(*w), kWmWaitMs);
    ORVAN_WAIT_FOR(available().contains(w->frameGeometry()), kWmWaitMs);
    QTest::qWait(300);
    EXPECT_TRUE(available().contains(w->frameGeometry())) << rect_text(w->frameGeometry());
    // The window was full screen when it was closed, yet it must come back framed: neither the X
    // state nor the frameless flag may remain, since a frameless window would get no frame from
    // the window manager.
    EXPECT_FALSE(facts(*w).fullscreen_state);
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    save_screen("tray_restored.png");
}

TEST(WmWindowModes, ResizedWindowComesBackAfterARestart) {
    if (!under_wm()) GTEST_SKIP() << "runs in the child process under a window manager";
    WindowFixture f;
    prefs::PrefsStore prefs(f.p.prefs_file);
    ASSERT_TRUE(prefs.set("force_fullscreen_startup", false));
    const QRect given(120, 90, 900, 600);  // frame corner, inside size
    {
        // The inner block destroys this window before the second one is opened, as a restart
        // would.
        auto w = open_following_prefs(f);
        w->show_in_chosen_mode();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ORVAN_WAIT_FOR(framed(*w), kWmWaitMs);
        // Nothing has been saved yet, so the default size applies.
        EXPECT_EQ(w->size(), QSize(OrvanThelis::kWindowWidth, OrvanThelis::kWindowHeight)) << "the first size";
        // The user moves and resizes the window through the window manager.
        ASSERT_TRUE(wm_move_resize(display_name(), w->winId(), given.x(), given.y(), given.width(), given.height()));
        // Waits until Qt knows the new place and size; closing earlier could save the geometry
        // from before the move.
        ORVAN_WAIT_FOR(w->size() == given.size() && w->frameGeometry().topLeft() == given.topLeft(), kWmWaitMs);
        w->close();
    }
    const auto saved = ui::load_window_geometry(prefs);
    ASSERT_TRUE(saved.has_value());
    // The saved rectangle mixes two measures, the frame's corner with the inside size. It must
    // equal the request as it was made, with no frame thickness added or taken off.
    EXPECT_EQ(saved->rect, given);
    auto again = open_following_prefs(f);
    again->show_in_chosen_mode();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    // Restoring has to read that mix the same way. If the inside corner were taken for the frame's
    // corner, the window would shift by the frame's thickness at each restart.
    ORVAN_WAIT_FOR(framed(*again) && again->size() == given.size() &&
                       again->frameGeometry().topLeft() == given.topLeft(),
                   kWmWaitMs);
    QTest::qWait(300);
    EXPECT_EQ(again->size(), given.size());
    EXPECT_EQ(again->frameGeometry().topLeft(), given.topLeft()) << rect_text(again->frameGeometry());
    EXPECT_FALSE(again->is_fullscreen_mode());
}

TEST(WmWindowModes, SavedPlaceOffEveryScreenIsBroughtBack) {
    if (!under_wm()) GTEST_SKIP() << "runs in the child process under a window manager";
    struct Case {
        const char* what;
        QRect saved;
        QSize expected_size;
    };
    // The first window fits once it is moved, so its size must be kept. The second has to shrink
    // to a size that depends on the screen and the frame, so only its being inside the available
    // area is checked.
    const Case cases[] = {
        {"on a monitor unplugged since", {3000, 2000, 900, 600}, {900, 600}},
        {"larger than today's screen", {-400, -300, 2600, 1800}, {0, 0}},  // 0: fits the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        prefs::PrefsStore prefs(f.p.prefs_file);
        ASSERT_TRUE(prefs.set("force_fullscreen_startup", false));
        ASSERT_TRUE(ui::save_window_geometry(prefs, {c.saved, false}));
        auto w = open_following_prefs(f);
        w->show_in_chosen_mode();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        ORVAN_WAIT_FOR(framed(*w) && available().contains(w->frameGeometry()), kWmWaitMs);
        // QSize(0, 0) counts as empty, which turns the size check off for the second case.
        if (!c.expected_size.isEmpty()) {
            EXPECT_EQ(w->size(), c.expected_size);
        }
        QTest::qWait(300);
        EXPECT_TRUE(available().contains(w->frameGeometry())) << rect_text(w->frameGeometry());
    }
}

TEST(WmWindowModes, ResizableDownToTheMinimumSize) {
    if (!under_wm()) GTEST_SKIP() << "runs in the child process under a window manager";
    WindowFixture f;
    auto w = f.open({});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ORVAN_WAIT_FOR(framed(*w), kWmWaitMs);
    const XWindowFacts x = facts(*w);
    EXPECT_EQ(x.min_width, OrvanThelis::kMinWindowWidth);
    EXPECT_EQ(x.min_height, OrvanThelis::kMinWindowHeight);
    // A maximum of 0 is accepted as no maximum set; a window of fixed size would report a maximum
    // equal to its minimum.
    EXPECT_TRUE(x.max_width == 0 || x.max_width > x.min_width) << "resizable";
    // Asked for less, the window manager stops at the minimum.
    ASSERT_TRUE(wm_move_resize(display_name(), w->winId(), 40, 40, 300, 200));
    ORVAN_WAIT_FOR(w->size() == QSize(OrvanThelis::kMinWindowWidth, OrvanThelis::kMinWindowHeight), kWmWaitMs);
    QTest::qWait(300);
    save_screen("window_mode_minimum.png");
}

// Starts the tests above in a child process on an X server of its own with openbox.
TEST(WindowModes, UnderAWindowManager) {
    if (qEnvironmentVariable("ORVAN_TEST_XVFB") != QStringLiteral("1"))
        GTEST_SKIP() << "no X server from the test script";
    WindowManagerSession wm;
    // Checked before the empty display: a window manager that failed to start must fail the test
    // and not pass for a skip.
    ASSERT_FALSE(wm.failed()) << wm.why();
    if (wm.display().empty()) GTEST_SKIP() << wm.why();
    ProcessOptions opts;
    opts.env["QT_QPA_PLATFORM"] = "xcb";
    opts.env["DISPLAY"] = wm.display();
    // under_wm() needs this mark together with the xcb platform; without either, each child test
    // would skip itself.
    opts.env["ORVAN_TEST_WM"] = "1";
    // One limit for the whole child run of five tests, in which single waits may take up to
    // kWmWaitMs.
    opts.timeout = std::chrono::milliseconds(120000);
    // The filter must not match this test, or the child would start a child of its own. It does
    // not: this test belongs to WindowModes, and the pattern has to match the full name from
    // "WmWindowModes." on.
    const auto r = run_process(
        {QCoreApplication::applicationFilePath().toStdString(), "--gtest_filter=WmWindowModes.*"}, opts);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // An exit code of 0 is not enough, as GoogleTest also returns it when tests are skipped or the
    // filter matches none. The number must be changed whenever a WmWindowModes test is added or
    // removed.
    EXPECT_NE(r.out.find("[  PASSED  ] 5 tests"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}
