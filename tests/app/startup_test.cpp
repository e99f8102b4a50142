// The start-up sequence: run in this process with test hooks, and the real launcher in a child.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

#include "qt_support/artifacts.h"
#include "app/startup.h"
#include "qt_support/scripted_prompts.h"
#include "support/process_runner.h"
#include "support/test_env.h"
#include "ui/shell/after_first_frame.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/splash_screen.h"

namespace fs = std::filesystem;
using namespace orvan;
using namespace orvan::testing;

namespace {

int run_with(app::StartupHooks hooks, std::vector<std::string> args = {}) {
    static std::vector<std::string> storage;
    storage = {"orvanthelis"};
    storage.insert(storage.end(), args.begin(), args.end());
    static std::vector<char*> argv;
    argv.clear();
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    static int argc;
    argc = static_cast<int>(storage.size());
    return app::run(argc, argv.data(), hooks);
}

fs::path logs_of(const TestEnv& env) {
    return env.local_app_data() / "OrvanThelis" / "logs";
}

void save_artifact(QWidget& w, const char* name) {
    orvan::testing::save_test_picture(w.grab().toImage(), QString(), QString::fromUtf8(name));
}

// Calls a function for every event the application delivers while installed.
class EventWatch : public QObject {
public:
    explicit EventWatch(std::function<void(QObject*, QEvent*)> f) : m_f(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        m_f(o, e);
        return false;
    }

private:
    std::function<void(QObject*, QEvent*)> m_f;
};

}  // namespace

TEST(Startup, SafeModeOpensAWindowedMainWindowAfterTheSplash) {
    TestEnv env;
    env.set("ORVANTHELIS_SAFE", "1");
    bool splash_checked = false, window_checked = false;
    // The splash stays up until the main window shows.
    QPointer<ui::SplashScreen> splash_seen;
    std::optional<bool> splash_up_at_window_show;
    EventWatch show_watch([&](QObject* o, QEvent* e) {
        if (e->type() == QEvent::Show && qobject_cast<ui::OrvanThelis*>(o) && !splash_up_at_window_show)
            splash_up_at_window_show = splash_seen && splash_seen->isVisible();
    });
    app::StartupHooks hooks;
    hooks.on_splash_shown = [&](ui::SplashScreen& s) {
        splash_checked = true;
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.size(), QSize(520, 520));
        EXPECT_FALSE(s.has_background_picture());
        EXPECT_EQ(s.logo_label()->text(), QStringLiteral("ORVANTHELIS"));
        EXPECT_EQ(s.status_label()->text(), QStringLiteral("Chargement…"));
        EXPECT_TRUE(s.painted_on_screen()) << "painted before the main window is built";
        EXPECT_FALSE(s.testAttribute(Qt::WA_TranslucentBackground)) << "black without a compositor";
        save_artifact(s, "splash_default.png");
        splash_seen = &s;
        qApp->installEventFilter(&show_watch);
    };
    hooks.on_window_shown = [&](ui::OrvanThelis& w) {
        window_checked = true;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("🎮 OrvanThelis — Launcher multi-plateformes"));
        EXPECT_FALSE(w.is_fullscreen_mode());
        EXPECT_EQ(w.size(), QSize(750, 500));
        EXPECT_TRUE(w.isVisible());
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    // The preference would ask for full screen: safe mode wins.
    write_text(env.local_app_data() / "OrvanThelis" / "data" / "prefs.json", "{\"force_fullscreen_startup\": true}");
    EXPECT_EQ(run_with(hooks), 0);
    EXPECT_TRUE(splash_checked);
    EXPECT_TRUE(window_checked);
    if (qApp) qApp->removeEventFilter(&show_watch);
    EXPECT_EQ(splash_up_at_window_show, std::optional<bool>(true));
    const std::string log = read_text(logs_of(env) / "kestavo.log");
    EXPECT_NE(log.find("main: === OrvanThelis start === (portable=0, root=" + env.work().string() + ", userbase="),
              std::string::npos)
        << log;
    for (const char* d : {"data", "cache/icons", "icons_web", "logs"})
        EXPECT_TRUE(fs::is_directory(env.local_app_data() / "OrvanThelis" / d)) << d;
}

TEST(Startup, WindowModeFollowsThePreferenceAndTheSafeArgument) {
    struct Case {
        const char* prefs;
        std::vector<std::string> args;
        bool fullscreen;
    };
    const Case cases[] = {
        {"{}", {}, true},
        {"{\"force_fullscreen_startup\": false}", {}, false},
        {"{\"force_fullscreen_startup\": true}", {"--safe"}, false},
    };
    for (const auto& c : cases) {
        TestEnv env;
        write_text(env.local_app_data() / "OrvanThelis" / "data" / "prefs.json", c.prefs);
        bool seen = false;
        app::StartupHooks hooks;
        hooks.on_window_shown = [&](ui::OrvanThelis& w) {
            seen = true;
            EXPECT_EQ(w.is_fullscreen_mode(), c.fullscreen) << c.prefs;
            if (!c.fullscreen) {
                EXPECT_EQ(w.size(), QSize(750, 500));
            }
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        };
        EXPECT_EQ(run_with(hooks, c.args), 0);
        EXPECT_TRUE(seen);
    }
}

TEST(Startup, TheBackgroundPictureIsOnTheFirstShownWindow) {
    // A JPEG is decoded beside the splash; a background.png is the splash's own picture too,
    // read once by the splash.
    for (const char* name : {"background.jpg", "background.png"}) {
        SCOPED_TRACE(name);
        TestEnv env;
        env.set("ORVANTHELIS_SAFE", "1");
        QImage img(480, 270, QImage::Format_RGB32);
        img.fill(QColor(0, 0, 255));
        ASSERT_TRUE(img.save(QString::fromStdString((env.work() / name).string()), nullptr, 95));
        bool seen = false;
        app::StartupHooks hooks;
        hooks.on_splash_shown = [&](ui::SplashScreen& s) {
            EXPECT_EQ(s.has_background_picture(), std::string(name) == "background.png");
        };
        hooks.on_window_shown = [&](ui::OrvanThelis& w) {
            seen = true;
            const QPixmap pm = w.background_label()->pixmap();
            ASSERT_FALSE(pm.isNull());
            EXPECT_EQ(pm.size(), w.size() * pm.devicePixelRatio());
            const QColor centre(pm.toImage().pixel(pm.width() / 2, pm.height() / 2));
            EXPECT_LT(centre.red(), 16);
            EXPECT_GT(centre.blue(), 230);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        };
        EXPECT_EQ(run_with(hooks), 0);
        EXPECT_TRUE(seen);
    }
}

TEST(Startup, ErrorEscapingAHandlerIsLoggedAndTheWindowStaysUsable) {
    TestEnv env;
    env.set("ORVANTHELIS_SAFE", "1");
    int good_clicks = 0;
    app::StartupHooks hooks;
    hooks.on_window_shown = [&](ui::OrvanThelis& w) {
        auto* bad = new QPushButton(QStringLiteral("Bad"), &w);
        auto* good = new QPushButton(QStringLiteral("Good"), &w);
        good->move(0, 60);
        QObject::connect(bad, &QPushButton::clicked, &w,
                         ui::guard([] { throw std::runtime_error("échec du bouton"); }));
        QObject::connect(good, &QPushButton::clicked, &w, [&] { ++good_clicks; });
        bad->show();
        good->show();
        QTimer::singleShot(0, &w, [&w, bad, good] {
            qWarning("avertissement de Qt");
            QTest::mouseClick(bad, Qt::LeftButton);
            QTest::mouseClick(good, Qt::LeftButton);
            // An event handler that throws: caught around event delivery.
            struct Thrower : QObject {
                bool event(QEvent* e) override {
                    if (e->type() == QEvent::User) throw std::logic_error("échec d'un événement");
                    return QObject::event(e);
                }
            };
            auto* t = new Thrower;
            t->setParent(&w);
            QCoreApplication::postEvent(t, new QEvent(QEvent::User));
            QTimer::singleShot(20, qApp, &QCoreApplication::quit);
        });
    };
    EXPECT_EQ(run_with(hooks), 0);
    EXPECT_EQ(good_clicks, 1);
    const std::string log = read_text(logs_of(env) / "kestavo.log");
    EXPECT_NE(log.find("[CRITICAL] [" ), std::string::npos);
    EXPECT_NE(log.find("Uncaught exception\nTraceback"), std::string::npos) << log;
    EXPECT_NE(log.find("échec du bouton"), std::string::npos);
    EXPECT_NE(log.find("échec d'un événement"), std::string::npos);
    EXPECT_NE(log.find("[WARNING] [" ), std::string::npos);
    EXPECT_NE(log.find("] Qt: default ("), std::string::npos) << "Qt's messages reach the log";
    EXPECT_NE(log.find("): avertissement de Qt\n"), std::string::npos);
    const std::string startup = read_text(logs_of(env) / "startup.log");
    EXPECT_NE(startup.find("UNCAUGHT: Traceback"), std::string::npos) << startup;
    EXPECT_NE(startup.find("std::runtime_error: échec du bouton\n"), std::string::npos);
    const std::string json = read_text(logs_of(env) / "kestavo.jsonl");
    EXPECT_NE(json.find("\"msg\": \"Uncaught exception\", "), std::string::npos);
    EXPECT_NE(json.find("\"exc\": \"Traceback"), std::string::npos);
}

TEST(Startup, FailureOfTheMainWindowShowsTheErrorBoxAndExitsWithOne) {
    TestEnv env;
    auto prompts = std::make_shared<ScriptedPrompts>();
    app::StartupHooks hooks;
    hooks.prompts = prompts;
    hooks.make_window = []() -> std::unique_ptr<ui::OrvanThelis> { throw std::runtime_error("fenêtre impossible"); };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run_with(hooks), 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Erreur au démarrage: fenêtre impossible"), std::string::npos) << out;
    ASSERT_EQ(prompts->shown.size(), 1u);
    EXPECT_EQ(prompts->shown[0].kind, "critical");
    EXPECT_EQ(prompts->shown[0].title, "OrvanThelis");
    EXPECT_EQ(prompts->shown[0].text, "Erreur au démarrage :\nfenêtre impossible");
    const std::string log = read_text(logs_of(env) / "kestavo.log");
    EXPECT_NE(log.find("[ERROR]"), std::string::npos);
}

TEST(Startup, TheLauncherStartsAndEndsCleanlyTwiceInARow) {
    TestEnv env;
    std::vector<std::string> run_ids;
    for (int i = 0; i < 2; ++i) {
        ProcessOptions opts;
        opts.workdir = env.work().string();
        opts.env = {{"ORVANTHELIS_SAFE", "1"}};
        const fs::path startup = logs_of(env) / "startup.log";
        if (i == 1) {
            // Keep the first run's file aside so the wait below sees only the second run.
            fs::rename(startup, env.root() / "startup.first.log");
        }
        RunningProcess p({build_dir() + "/src/orvanthelis"}, opts);
        ASSERT_TRUE(wait_until([&] { return read_text(startup).find("Fenêtre principale affichée") != std::string::npos; },
                               std::chrono::seconds(20)))
            << read_text(startup);
        auto r = p.signal_and_wait(SIGTERM, std::chrono::seconds(10));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::smatch m;
        const std::string text = read_text(startup);
        ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\[run:([0-9a-f]{8})\])")));
        run_ids.push_back(m[1].str());
        EXPECT_NE(text.find("=== OrvanThelis shutdown ==="), std::string::npos);
        EXPECT_EQ(read_text(logs_of(env) / "crash.dump"), "");
    }
    ASSERT_NE(run_ids[0], run_ids[1]);
    EXPECT_EQ(read_text(logs_of(env) / "startup.log").find(run_ids[0]), std::string::npos);
    EXPECT_NE(read_text(env.root() / "startup.first.log").find(run_ids[0]), std::string::npos);
    const std::string all = read_text(logs_of(env) / "kestavo.log");
    EXPECT_NE(all.find("[run:" + run_ids[0] + "]"), std::string::npos);
    EXPECT_NE(all.find("[run:" + run_ids[1] + "]"), std::string::npos);
}

// ORVANT_LOGLEVEL=debug: every start-up step and every step of the main window's construction
// is logged with its time; at the default level none of them is.
TEST(Startup, ADebugStartLogsEveryStepWithItsTime) {
    for (const bool debug : {true, false}) {
        SCOPED_TRACE(debug);
        TestEnv env;
        ProcessOptions opts;
        opts.workdir = env.work().string();
        opts.env = {{"ORVANTHELIS_SAFE", "1"}};
        if (debug) opts.env["ORVANT_LOGLEVEL"] = "debug";
        const fs::path startup = logs_of(env) / "startup.log";
        RunningProcess p({build_dir() + "/src/orvanthelis"}, opts);
        ASSERT_TRUE(wait_until([&] { return read_text(startup).find("Fenêtre principale affichée") != std::string::npos; },
                               std::chrono::seconds(20)))
            << read_text(startup);
        auto r = p.signal_and_wait(SIGTERM, std::chrono::seconds(10));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string text = read_text(startup);
        const std::regex step(R"(\[DEBUG\] \[\d+:MainThread\] \[run:[0-9a-f]{8}\] main: Démarrage : 13\. objet application \(\d+\.\d ms\))");
        const std::regex window_step(R"(\[DEBUG\] .* ui\.shell: Fenêtre principale : 2\. bibliothèque chargée \(\d+\.\d ms\))");
        EXPECT_EQ(std::regex_search(text, step), debug) << text;
        EXPECT_EQ(std::regex_search(text, window_step), debug) << text;
        EXPECT_EQ(text.find("Démarrage : terminé en ") != std::string::npos, debug);
        EXPECT_EQ(text.find("Fenêtre principale : terminé en ") != std::string::npos, debug);
        if (!debug) {
            EXPECT_EQ(text.find("[DEBUG]"), std::string::npos);
        }
    }
}

// Files nested 50,000 levels deep (100 KB) are invalid files, not a launcher that cannot start.
TEST(Startup, TheLauncherStartsOnFilesNestedTooDeepToRead) {
    TestEnv env;
    const auto paths = env.app_paths();
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    write_text(paths.db_file, deep);
    write_text(paths.prefs_file, "{\"theme\": " + deep + ", \"force_fullscreen_startup\": " + deep + "}");
    ProcessOptions opts;
    opts.workdir = env.work().string();
    opts.env = {{"ORVANTHELIS_SAFE", "1"}};
    RunningProcess p({build_dir() + "/src/orvanthelis"}, opts);
    const fs::path startup = logs_of(env) / "startup.log";
    const fs::path crash = logs_of(env) / "crash.dump";
    // Shown, or stopped at a box about the unreadable library: either way not dead.
    EXPECT_TRUE(wait_until(
        [&] {
            return read_text(startup).find("Fenêtre principale affichée") != std::string::npos ||
                   !read_text(crash).empty();
        },
        std::chrono::seconds(20)))
        << read_text(startup);
    auto r = p.signal_and_wait(SIGTERM, std::chrono::seconds(10));
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_EQ(read_text(crash), "");
    EXPECT_NE(read_text(logs_of(env) / "kestavo.log").find("imbrication trop profonde"), std::string::npos);
}

// The real launcher on the test script's X server, full screen by default; then a fatal fault.
TEST(Startup, TheLauncherRunsOnAnXServerAndLeavesACrashDumpWhenItDies) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (scripts/test starts one)";
    TestEnv env;
    ProcessOptions opts;
    opts.workdir = env.work().string();
    opts.env = {{"QT_QPA_PLATFORM", "xcb"}};
    RunningProcess p({build_dir() + "/src/orvanthelis"}, opts);
    const fs::path startup = logs_of(env) / "startup.log";
    ASSERT_TRUE(wait_until([&] { return read_text(startup).find("Fenêtre principale affichée") != std::string::npos; },
                           std::chrono::seconds(20)))
        << read_text(startup);
    EXPECT_NE(read_text(startup).find("Fenêtre principale affichée (plein écran)"), std::string::npos);
    auto r = p.signal_and_wait(SIGSEGV, std::chrono::seconds(10));
    EXPECT_EQ(r.term_signal, SIGSEGV);
    const std::string dump = read_text(logs_of(env) / "crash.dump");
    EXPECT_NE(dump.find("SIGSEGV"), std::string::npos) << dump;
    EXPECT_NE(dump.find("faulting thread"), std::string::npos);
    // A signal sent from outside lands on any thread of the process: the dump holds the stacks
    // of several threads, whichever one it was.
    size_t threads = 0;
    for (size_t at = dump.find("Thread "); at != std::string::npos; at = dump.find("Thread ", at + 1)) ++threads;
    EXPECT_GE(threads, 2u) << dump;
}

namespace {

// The shared libraries this process has mapped whose file name contains one of `names`.
std::vector<std::string> mapped_libraries(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash);
        for (const auto& n : names)
            if (file.find(n) != std::string::npos && std::find(found.begin(), found.end(), file) == found.end())
                found.push_back(file);
    }
    return found;
}

}  // namespace

// The first frame of the launcher (on the test X server when there is one, as users get it)
// loads neither the web engine, nor Qt Quick, nor an OpenGL renderer: the icon browser brings
// them when it first opens. What start-up leaves for after the first frame still happens.
TEST(Startup, TheFirstFrameLoadsNeitherTheWebEngineNorQtQuickNorAnOpenGlRenderer) {
    TestEnv env;
    env.set("ORVANTHELIS_SAFE", "1");
    if (std::getenv("DISPLAY") != nullptr) env.set("QT_QPA_PLATFORM", "xcb");
    std::vector<std::string> at_first_frame;
    bool shown = false, icon_after = false;
    app::StartupHooks hooks;
    hooks.on_window_shown = [&](ui::OrvanThelis& w) {
        shown = true;
        w.after_first_frame()->then([&, win = QPointer<ui::OrvanThelis>(&w)] {
            at_first_frame = mapped_libraries({"libQt6WebEngine", "libQt6Quick", "libQt6Qml", "libLLVM", "swrast_dri",
                                               "libGLX_mesa", "orvanthelis_webview"});
            // Queued after the window's own deferred steps (the icons).
            QTimer::singleShot(0, qApp, [&, win] {
                icon_after = win && !win->windowIcon().isNull();
                QCoreApplication::quit();
            });
        });
    };
    EXPECT_EQ(run_with(hooks), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(at_first_frame, std::vector<std::string>{});
    EXPECT_TRUE(icon_after) << "the window icon is set once the first frame is on screen";
}
