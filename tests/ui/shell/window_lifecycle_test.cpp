// The window icon search, the tray icon and its menu, and what closing the main window does.
#include "ui/shell/window_lifecycle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "core/utils/paths.h"
#include "support/process_runner.h"
#include "support/recording_os.h"
#include "support/test_env.h"

namespace orvan::ui {
namespace {

namespace fs = std::filesystem;
using orvan::testing::TestEnv;

// A tray icon that records what the controller does with it.
struct FakeTrayState {
    int made = 0;
    QIcon icon;
    QString tool_tip;
    QMenu* menu = nullptr;
    bool visible = false;
    struct Message {
        QString title, text;
        QSystemTrayIcon::MessageIcon icon;
        int msecs;
    };
    std::vector<Message> messages;
    std::function<void(QSystemTrayIcon::ActivationReason)> activated;
};

class FakeTray : public TrayIcon {
public:
    explicit FakeTray(FakeTrayState& s) : m_s(s) { ++m_s.made; }
    void set_icon(const QIcon& icon) override { m_s.icon = icon; }
    void set_tool_tip(const QString& text) override { m_s.tool_tip = text; }
    void set_context_menu(QMenu* menu) override { m_s.menu = menu; }
    void set_visible(bool visible) override { m_s.visible = visible; }
    bool is_visible() const override { return m_s.visible; }
    void show_message(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                      int msecs) override {
        m_s.messages.push_back({title, text, icon, msecs});
    }
    void on_activated(std::function<void(QSystemTrayIcon::ActivationReason)> fn) override {
        m_s.activated = std::move(fn);
    }

private:
    FakeTrayState& m_s;
};

// The main window's side of the contract: closeEvent forwarded in one line.
class Window : public QWidget {
public:
    WindowLifecycle* lifecycle = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override { lifecycle->closeEvent(e); }
};

// A style without a computer icon, so that the last fall-back shows.
class NoComputerIconStyle : public QProxyStyle {
public:
    NoComputerIconStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    QIcon standardIcon(StandardPixmap sp, const QStyleOption* opt,
                       const QWidget* w) const override {
        if (sp == SP_ComputerIcon) return {};
        return QProxyStyle::standardIcon(sp, opt, w);
    }
};

QRgb centre_colour(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16)).toImage().pixel(8, 8);
}

void write_picture(const fs::path& file, const QColor& colour) {
    fs::create_directories(file.parent_path());
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(colour);
    const QString name = QString::fromStdString(file.string());
    const char* format = file.extension() == ".ico" ? "ICO" : "PNG";
    ASSERT_TRUE(img.save(name, format)) << file;
}

struct WindowLifecycleTest : ::testing::Test {
    TestEnv env;
    orvan::testing::ScopedRecordingOs os;
    paths::AppPaths app = env.app_paths();
    prefs::PrefsStore prefs{app.prefs_file};
    fs::path root = env.root() / "app";
    fs::path exe_dir = env.root() / "bin" / "sub";
    FakeTrayState tray;
    Window window;
    WindowLifecycle* lc = nullptr;
    std::vector<std::string> steps;
    int quits = 0;

    void SetUp() override {
        ASSERT_EQ(paths::create_user_dirs(app), "");
        fs::create_directories(root);
        fs::create_directories(exe_dir);
        lc = new WindowLifecycle(window, prefs, IconPlaces{root, exe_dir, {}},
                                 [this] { return std::make_unique<FakeTray>(tray); });
        window.lifecycle = lc;
        lc->set_quit([this] { ++quits; });
        lc->set_stop_animations([this] { steps.push_back("animations"); });
        lc->set_reenable_scan_controls([this] { steps.push_back("scans"); });
    }

    QAction* menu_action(const QString& text) const {
        if (!tray.menu) return nullptr;
        for (QAction* a : tray.menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
};

// ---- the icon --------------------------------------------------------------------------

TEST_F(WindowLifecycleTest, IconSourcesAreTriedInOrderAndEachFailurePassesToTheNext) {
    // Every source present with its own colour; each is checked, then taken away (deleted or
    // made unreadable) so that the next one must show.
    struct Source {
        const char* what;
        std::function<void(const QColor&)> put;
        std::function<void()> take_away;
    };
    auto file_source = [](const char* what, fs::path file, bool corrupt) {
        return Source{what, [file](const QColor& c) { write_picture(file, c); },
                      [file, corrupt] {
                          if (corrupt)
                              orvan::testing::write_text(file, "not a picture");
                          else
                              fs::remove(file);
                      }};
    };
    const fs::path chosen = env.root() / "pictures" / "mine.png";
    std::vector<Source> sources{
        file_source("tray_icon_path", chosen, false),
        file_source("clean icon in ROOT_DIR", root / "orvanthelis_clean.ico", true),
        file_source("clean icon beside the executable", exe_dir / "orvanthelis_clean.ico", false),
        file_source("clean icon above the executable",
                    exe_dir.parent_path() / "orvanthelis_clean.ico", true),
        file_source("clean icon in the current folder", env.work() / "orvanthelis_clean.ico",
                    false),
        Source{"the window's icon",
               [this](const QColor& c) {
                   QPixmap pm(32, 32);
                   pm.fill(c);
                   window.setWindowIcon(QIcon(pm));
               },
               [this] { window.setWindowIcon(QIcon()); }},
        file_source("OrvanThelis.ico", root / "OrvanThelis.ico", true),
        file_source("app.ico", root / "app.ico", false),
        file_source("icon.ico", root / "icon.ico", false),
        file_source("OrvanThelis_Folder_Neon.png", root / "OrvanThelis_Folder_Neon.png", true),
        file_source("icon.png", root / "icon.png", false),
    };
    ASSERT_TRUE(prefs.set("tray_icon_path", chosen.string()));
    for (std::size_t i = 0; i < sources.size(); ++i)
        sources[i].put(QColor::fromHsv(int(i) * 30, 255, 200));

    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(centre_colour(lc->_app_icon()), QColor::fromHsv(int(i) * 30, 255, 200).rgb())
            << sources[i].what;
        sources[i].take_away();
    }
    // No icon file anywhere: the style's computer icon.
    const QIcon computer = window.style()->standardIcon(QStyle::SP_ComputerIcon, nullptr, &window);
    ASSERT_FALSE(computer.isNull());
    EXPECT_EQ(lc->_app_icon().pixmap(QSize(32, 32)).toImage(),
              computer.pixmap(QSize(32, 32)).toImage());
    // And a cyan square when the style has none either.
    NoComputerIconStyle style;
    window.setStyle(&style);
    const QIcon last = lc->_app_icon();
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(centre_colour(last), QColor(Qt::cyan).rgb());
    window.setStyle(nullptr);
}

TEST_F(WindowLifecycleTest, ChosenFileThatIsNoIconIsLoadedAsAPicture) {
    // A PNG named .ico: the icon reader refuses it by its name, the picture reader by content.
    const fs::path chosen = env.root() / "named-wrong.ico";
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    ASSERT_TRUE(img.save(QString::fromStdString(chosen.string()), "PNG"));
    ASSERT_TRUE(prefs.set("tray_icon_path", chosen.string()));
    EXPECT_EQ(centre_colour(lc->_app_icon()), QColor(Qt::magenta).rgb());
}

// ---- the tray icon and the taskbar -----------------------------------------------------

TEST_F(WindowLifecycleTest, ApplyTrayIconMakesOneHiddenTrayWithItsMenu) {
    write_picture(root / "icon.png", Qt::red);
    lc->_apply_tray_icon();
    lc->_apply_tray_icon();  // after the options: updated, not made again
    EXPECT_EQ(tray.made, 1);
    EXPECT_FALSE(tray.visible);
    EXPECT_EQ(tray.tool_tip, QStringLiteral("OrvanThelis"));
    EXPECT_EQ(centre_colour(tray.icon), QColor(Qt::red).rgb());
    EXPECT_EQ(centre_colour(window.windowIcon()), QColor(Qt::red).rgb());
    ASSERT_NE(tray.menu, nullptr);
    QStringList entries;
    for (QAction* a : tray.menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("----") : a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Restaurer"), QStringLiteral("Options…"),
                                    QStringLiteral("----"), QStringLiteral("Quitter")}));

    int options = 0;
    lc->set_open_options([&] { ++options; });
    menu_action(QStringLiteral("Options…"))->trigger();
    EXPECT_EQ(options, 1);
}

TEST_F(WindowLifecycleTest, TaskbarStepSetsIconKeepsTitleAndNamesTheProcess) {
    window.setWindowTitle(QStringLiteral("🎮 OrvanThelis — Launcher multi-plateformes"));
    write_picture(root / "app.ico", Qt::green);
    lc->_apply_taskbar_icon();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("🎮 OrvanThelis — Launcher multi-plateformes"));
    EXPECT_EQ(centre_colour(window.windowIcon()), QColor(Qt::green).rgb());
    const auto calls = os.os().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set_app_user_model_id: OrvanThelis"),
              calls.end());
}

// ---- closing ---------------------------------------------------------------------------

TEST_F(WindowLifecycleTest, MinimizeRefusesTheCloseAndShowsTheTrayWithItsBalloon) {
    ASSERT_TRUE(prefs.set("on_close", "minimize"));
    window.setWindowFlag(Qt::FramelessWindowHint, true);
    window.show();
    lc->_apply_tray_icon();

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isMinimized());
    const Qt::WindowFlags f = window.windowFlags();
    EXPECT_FALSE(f & Qt::FramelessWindowHint);
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(tray.visible);
    ASSERT_EQ(tray.messages.size(), 1u);
    EXPECT_EQ(tray.messages[0].title, QStringLiteral("OrvanThelis"));
    EXPECT_EQ(tray.messages[0].text,
              QStringLiteral("OrvanThelis est réduit. Double-cliquez l’icône pour restaurer."));
    EXPECT_EQ(tray.messages[0].icon, QSystemTrayIcon::Information);
    EXPECT_EQ(tray.messages[0].msecs, 2500);
    // Nothing of the program's end happened.
    EXPECT_FALSE(lc->closing());
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(quits, 0);
}

TEST_F(WindowLifecycleTest, ClickOrDoubleClickOnTheTrayRestoresAFramedNormalWindow) {
    ASSERT_TRUE(prefs.set("on_close", "minimize"));
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Trigger}) {
        window.setWindowFlag(Qt::FramelessWindowHint, true);
        window.showFullScreen();
        ASSERT_FALSE(window.close());
        ASSERT_TRUE(window.isMinimized());

        tray.activated(QSystemTrayIcon::Context);  // a right click only opens the menu
        EXPECT_TRUE(window.isMinimized());
        tray.activated(reason);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isWindow());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_FALSE(window.isFullScreen());
        EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_FALSE(tray.visible);
    }
}

TEST_F(WindowLifecycleTest, QuitFromTheTrayEndsTheProgram) {
    ASSERT_TRUE(prefs.set("on_close", "minimize"));
    window.show();
    ASSERT_FALSE(window.close());
    ASSERT_TRUE(tray.visible);

    menu_action(QStringLiteral("Quitter"))->trigger();
    EXPECT_TRUE(lc->force_quit());
    EXPECT_FALSE(tray.visible);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(lc->closing());
    EXPECT_EQ(steps, (std::vector<std::string>{"animations", "scans"}));
    EXPECT_EQ(quits, 1);
}

TEST_F(WindowLifecycleTest, AnyOtherCloseSettingEndsTheProgramAtOnce) {
    struct Case {
        const char* what;
        std::function<void()> setup;
    };
    const std::vector<Case> cases{
        {"absent", [this] { prefs.unset("on_close"); }},
        {"exit", [this] { prefs.set("on_close", "exit"); }},
        {"other case", [this] { prefs.set("on_close", "Minimize"); }},
        {"not a text", [this] { prefs.set("on_close", 1); }},
        {"unreadable preferences",
         [this] { orvan::testing::write_text(app.prefs_file, "{minimize"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        WindowLifecycle life(w, prefs, IconPlaces{root, {}, {}},
                             [this] { return std::make_unique<FakeTray>(tray); });
        w.lifecycle = &life;
        int quit = 0;
        life.set_quit([&] { ++quit; });
        c.setup();
        w.show();
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.isVisible());
        EXPECT_TRUE(life.closing());
        EXPECT_EQ(quit, 1);
    }
}

TEST_F(WindowLifecycleTest, AcceptedCloseCleansUpInOrderAndEachFailureIsPassedOver) {
    bool running = true;
    lc->set_gamepad_worker(StoppableWorker{
        [&] { return running; },
        [&] { steps.push_back(lc->closing() ? "stop (closing set)" : "stop (closing not set)"); },
        [&](std::chrono::milliseconds limit) {
            steps.push_back("wait " + std::to_string(limit.count()) + " ms");
            return true;
        },
        [&] {
            running = false;
            steps.push_back("drop");
        }});
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(steps, (std::vector<std::string>{"stop (closing set)", "wait 1000 ms", "drop",
                                               "animations", "scans"}));

    // Every step failing: the close still goes through and every later step still runs.
    Window w;
    WindowLifecycle life(w, prefs, IconPlaces{root, {}, {}});
    w.lifecycle = &life;
    std::vector<std::string> ran;
    auto failing = [&ran](std::string name) {
        return [&ran, name] {
            ran.push_back(name);
            throw std::runtime_error(name);
        };
    };
    life.set_gamepad_worker(StoppableWorker{[] { return true; }, failing("stop"),
                                            [&ran](std::chrono::milliseconds) -> bool {
                                                ran.push_back("wait");
                                                throw std::runtime_error("wait");
                                            },
                                            failing("drop")});
    life.set_stop_animations(failing("animations"));
    life.set_reenable_scan_controls(failing("scans"));
    life.set_quit(failing("quit"));
    w.show();
    EXPECT_TRUE(w.close());
    EXPECT_EQ(ran,
              (std::vector<std::string>{"stop", "wait", "drop", "animations", "scans", "quit"}));
    EXPECT_TRUE(life.closing());
}

TEST_F(WindowLifecycleTest, NoRunningWorkerIsLeftAlone) {
    int touched = 0;
    lc->set_gamepad_worker(StoppableWorker{[] { return false; }, [&] { ++touched; },
                                           [&](std::chrono::milliseconds) {
                                               ++touched;
                                               return true;
                                           },
                                           [&] { ++touched; }});
    EXPECT_TRUE(window.close());
    EXPECT_EQ(touched, 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"animations", "scans"}));
}

TEST_F(WindowLifecycleTest, AWorkerThatDoesNotStopDoesNotKeepTheWindowOpen) {
    // A worker thread that ignores its stop flag until the test lets it go.
    std::atomic<bool> stop_requested{false}, release{false};
    QThread* worker = QThread::create([&] {
        while (!release.load()) QThread::msleep(5);
    });
    worker->start();
    bool dropped = false;
    lc->set_gamepad_worker(StoppableWorker{
        [&] { return !dropped && worker->isRunning(); }, [&] { stop_requested = true; },
        [&](std::chrono::milliseconds limit) { return worker->wait(QDeadlineTimer(limit)); },
        [&] { dropped = true; }});

    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(stop_requested);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(worker->isRunning());  // the close went on without it
    EXPECT_EQ(steps, (std::vector<std::string>{"animations", "scans"}));
    EXPECT_EQ(quits, 1);

    release = true;
    worker->wait();
    delete worker;
}

TEST_F(WindowLifecycleTest, WithoutATrayTheRefusedCloseStillMinimises) {
    Window w;
    WindowLifecycle life(w, prefs, IconPlaces{root, {}, {}}, []() -> std::unique_ptr<TrayIcon> {
        throw std::runtime_error("no tray");
    });
    w.lifecycle = &life;
    ASSERT_TRUE(prefs.set("on_close", "minimize"));
    life._apply_tray_icon();
    EXPECT_EQ(life.tray(), nullptr);
    EXPECT_FALSE(w.windowIcon().isNull());
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isMinimized());
    life._tray_restore();
    EXPECT_FALSE(w.isMinimized());
}

// ---- the real tray icon on an X server -------------------------------------------------

// Runs only in the child process started below, on the X server of the test script.
TEST(XcbTray, RealTrayIconOnAnXServer) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs the xcb platform";
    TestEnv env;
    const auto app = env.app_paths();
    ASSERT_EQ(paths::create_user_dirs(app), "");
    prefs::PrefsStore prefs(app.prefs_file);
    ASSERT_TRUE(prefs.set("on_close", "minimize"));
    Window w;
    auto* life = new WindowLifecycle(w, prefs, icon_places_for(env.root()));
    w.lifecycle = life;
    int quits = 0;
    life->set_quit([&] { ++quits; });
    life->_apply_tray_icon();
    ASSERT_NE(life->tray(), nullptr);
    EXPECT_FALSE(life->tray()->is_visible());
    std::printf("tray host available: %d, balloons: %d\n",
                int(QSystemTrayIcon::isSystemTrayAvailable()),
                int(QSystemTrayIcon::supportsMessages()));

    w.setWindowFlag(Qt::FramelessWindowHint, true);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(life->tray()->is_visible());
    QTest::qWait(50);

    life->_tray_restore();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(life->tray()->is_visible());

    life->_tray_quit();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(quits, 1);
    w.lifecycle = nullptr;
}

TEST(WindowLifecycleXvfb, TrayChecksPassOnTheTestXServer) {
    if (qEnvironmentVariable("ORVAN_TEST_XVFB") != QStringLiteral("1") ||
        qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X server from the test script";
    orvan::testing::ProcessOptions opts;
    opts.env["QT_QPA_PLATFORM"] = "xcb";
    const auto r =
        orvan::testing::run_process({QCoreApplication::applicationFilePath().toStdString(),
                                     "--gtest_filter=XcbTray.RealTrayIconOnAnXServer"},
                                    opts);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SKIPPED"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace orvan::ui
