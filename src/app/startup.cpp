#include "app/startup.h"

#include <QApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <future>
#include <iostream>
#include <system_error>

#include "app/capabilities.h"
#include "app/first_frame.h"
#include "core/logging/bootstrap.h"
#include "core/logging/log.h"
#include "core/logging/step_timer.h"
#include "core/utils/paths.h"
#include "core/utils/prefs.h"
#include "core/view/filter.h"
#include "platform/font_config.h"
#include "platform/os.h"
#include "platform/quit_signals.h"
#include "services/i18n/i18n.h"
#include "services/logging/qt_message_bridge.h"
#include "ui/prompts.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/orvanthelis.h"
#include "ui/shell/splash_screen.h"

namespace orvan::app {

namespace fs = std::filesystem;

namespace {

bool has_safe_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--safe") return true;
    return false;
}

void set_default_env(platform::Os& os, const char* name, const char* value) {
    auto v = os.getenv(name);
    if (!v) os.setenv(name, value);
}

fs::path background_img_path(const fs::path& root) {
    for (const char* name : {"background.png", "background.jpg", "background.jpeg"}) {
        std::error_code ec;
        if (fs::exists(root / name, ec)) return root / name;
    }
    return root / "background.png";
}

// A quit request from the system (logout, kill, Ctrl+C) closes the program cleanly.
void watch_quit_signals(QApplication& app) {
    const int fd = platform::install_quit_signal_pipe();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [fd] {
        platform::drain_quit_signal_pipe(fd);
        log::get("bootstrap").info("Demande d'arrêt reçue du système : fermeture.");
        QCoreApplication::quit();
    });
}

}  // namespace

int run(int argc, char** argv, const StartupHooks& hooks) {
    // The font configuration is read on a thread of its own while the process starts; the first
    // text (the splash's) would otherwise read it then.
    platform::FontConfigReadAhead fonts;
    platform::Os& os = platform::os();
    // Each step and its time at DEBUG (ORVANT_LOGLEVEL=debug).
    log::StepTimer steps(log::get("main"), "Démarrage");
    // 1. Taskbar identity.
    (void)os.set_app_user_model_id("OrvanThelis");
    // 2. Early logging bootstrap (and the Qt message handler).
    log::early_bootstrap(os);
    try {
        services::install_qt_message_bridge();
    } catch (...) {
    }
    const log::Logger lg = log::get("main");
    steps.mark("1-2. identité de la barre des tâches, journalisation");
    // 5–7 come before 3–4 only in that ROOT_DIR is needed for them; the order of effects holds.
    const fs::path root = paths::root_dir(os);
    // 3. The web engine's helper process beside a packaged executable.
    if (paths::is_packaged_build()) {
        const fs::path exe_dir = os.executable_path().parent_path();
#ifdef _WIN32
        const fs::path helper = exe_dir / "webengine" / "QtWebEngineProcess.exe";
#else
        const fs::path helper = exe_dir / "webengine" / "QtWebEngineProcess";
#endif
        std::error_code ec;
        if (fs::exists(helper, ec)) os.setenv("QTWEBENGINEPROCESS_PATH", helper.string());
    }
    steps.mark("3. processus du moteur web");
    // 7 (resolved early so that the language step can read the preferences).
    const paths::AppPaths app_paths = paths::resolve_paths(os);
    // 4. Language: no application object yet, so nothing is installed (done again at 13).
    QString language;
    view::FilterInputs first_view;
    {
        // One read of the preferences: the language, and the view the window restores (the
        // preload makes the library's order for its sort and its first pass; the window passes
        // again when it restores anything else).
        json::Json p = json::Json::object();
        try {
            p = prefs::PrefsStore(app_paths.prefs_file)._load_prefs();
        } catch (...) {
        }
        const auto lang = p.find("language");
        language = QString::fromStdString(lang != p.end() && lang->is_string() ? lang->get<std::string>() : "system");
        (void)services::apply_language(language);
        try {
            const auto text = [&](const char* key, std::string& out) {
                if (const auto it = p.find(key); it != p.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                    out = it->get<std::string>();
            };
            text("sort_mode", first_view.sort_text);
            text("search", first_view.search);
            text("profile", first_view.profile);
            text("chip_filter", first_view.chip);
            if (const auto it = p.find("sort_desc"); it != p.end() && it->is_boolean())
                first_view.sort_desc = it->get<bool>();
        } catch (...) {
        }
    }
    steps.mark("4. langue");
    // The library file is read and parsed on a thread of its own while the interface starts;
    // the window takes the result if the file has not changed meanwhile.
    std::shared_ptr<std::future<std::optional<library::PreloadedLibrary>>> preload;
    if (!hooks.make_window) {
        try {
            preload = std::make_shared<std::future<std::optional<library::PreloadedLibrary>>>(
                std::async(std::launch::async, [file = app_paths.db_file, first_view] {
                    return library::preload_library(file, [&](const library::Games& games) {
                        view::prepare_order(games, first_view.sort_text, first_view.sort_desc);
                        view::prepare_pass(games, first_view);
                    });
                }));
        } catch (...) {
            preload.reset();  // no thread: the window reads the file itself
        }
    }
    // 5. Safe mode.
    const bool safe_mode = os.getenv("ORVANTHELIS_SAFE").value_or("0") == "1" || has_safe_argument(argc, argv);
    // 6. Qt's environment.
    set_default_env(os, "QT_ENABLE_HIGHDPI_SCALING", "1");
    set_default_env(os, "QT_SCALE_FACTOR_ROUNDING_POLICY", "PassThrough");
    steps.mark("5-6. mode sans échec, environnement de Qt");
    // 7. Per-user folders.
    if (auto err = paths::create_user_dirs(app_paths); !err.empty())
        lg.warning("Impossible de créer les dossiers utilisateur: {}", err);
    steps.mark("7. dossiers utilisateur");
    // 8. Fall-back file logging when the bootstrap left no destination.
    log::ensure_fallback_logging(app_paths.logs_dir);
    // 9. Start line.
    lg.info("=== OrvanThelis start === (portable={}, root={}, userbase={})",
            os.getenv("ORVANTHELIS_PORTABLE").value_or("0"), app_paths.root_dir.string(),
            app_paths.user_base.string());
    // 10. Background picture.
    const fs::path background = background_img_path(app_paths.root_dir);
    steps.mark("8-10. journal de secours, ligne de départ, image de fond");
    // 11. Optional capabilities.
    const Capabilities caps = probe_capabilities(os);
    steps.mark("11. capacités facultatives");
    // 12. Qt logging rule and scale-factor policy.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.multimedia.playbackengine.*=false"));
    try {
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    } catch (...) {
    }

    std::unique_ptr<QApplication> own_app;
    try {
        // 13. The application object.
        steps.mark("12. règles de journal de Qt, mise à l'échelle");
        // No shared OpenGL context here (Qt::AA_ShareOpenGLContexts would create one now, and
        // load the software renderer with it): the icon browser makes it when it first opens.
        own_app = std::make_unique<ui::OrvanApplication>(argc, argv);
        watch_quit_signals(*own_app);
        // Qt's own texts (buttons, file chooser) in French now that translators can be installed.
        (void)services::apply_language(language);
        // The background picture decoded on a thread of its own while the splash and the
        // window's controls are built (image readers may run on any thread once the
        // application object has set up their plug-ins' folders). Not when the splash shows the
        // same file: it reads it first, and the window then finds it in Qt's picture cache.
        std::shared_ptr<std::future<QImage>> picture;
        if (!hooks.make_window) {
            std::error_code ec;
            bool splash_reads_it = false;  // the first of the splash's pictures that is there
            for (const fs::path& p : ui::SplashScreen::picture_candidates(app_paths.root_dir))
                if (fs::exists(p, ec)) {
                    splash_reads_it = p == background;
                    break;
                }
            if (!background.empty() && !splash_reads_it && fs::exists(background, ec)) {
                try {
                    picture = std::make_shared<std::future<QImage>>(std::async(std::launch::async, [background] {
                        QImageReader reader(QString::fromStdString(background.string()));
                        return reader.read();
                    }));
                } catch (...) {
                    picture.reset();  // no thread: the window reads it itself
                }
            }
        }
        steps.mark("13. objet application");
        // 14. Splash screen.
        fonts.wait();
        ui::SplashScreen splash(app_paths.root_dir,
                                QString::fromStdString(os.getenv("ORVANTHELIS_LOGO").value_or("")));
        splash.show_painted();
        steps.mark("14. écran de démarrage");
        if (hooks.on_splash_shown) hooks.on_splash_shown(splash);
        // 15. The main window.
        ui::AppContext ctx;
        ctx.paths = app_paths;
        ctx.safe_mode = safe_mode;
        ctx.background_img_path = background;
        if (hooks.prompts) ctx.prompts = hooks.prompts;
        if (picture)
            ctx.preloaded_background = [picture]() -> QImage {
                try {
                    return picture->get();
                } catch (...) {
                    return QImage();
                }
            };
        if (preload)
            ctx.preloaded_library = [preload]() -> std::optional<library::PreloadedLibrary> {
                if (!preload->valid()) return std::nullopt;
                try {
                    return preload->get();
                } catch (...) {
                    return std::nullopt;
                }
            };
        (void)caps;
        std::unique_ptr<ui::OrvanThelis> window =
            hooks.make_window ? hooks.make_window() : std::make_unique<ui::OrvanThelis>(ctx);
        steps.mark("15. fenêtre principale construite");
        // 16. Close the splash, show the window in its mode.
        if (const auto settle_ms = first_frame_report_request()) report_first_frame(window.get(), *settle_ms);
        window->show_in_chosen_mode();
        window->prepare_first_frame();
        if (splash.isVisible()) splash.close();  // after the window: never a gap between the two
        steps.mark("16. fenêtre principale affichée");
        steps.finish();
        lg.info("Fenêtre principale affichée ({})",
                window->is_fullscreen_mode() ? "plein écran" : "fenêtre 750 × 500");
        if (hooks.on_window_shown) hooks.on_window_shown(*window);
        // 17. Event loop.
        const int rc = QApplication::exec();
        window.reset();
        return rc;
    } catch (...) {
        const std::exception_ptr e = std::current_exception();
        const std::string exc = log::exception_text(e);
        std::string what = "erreur inconnue";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = ex.what();
        } catch (...) {
        }
        lg.log(log::Level::Error, "Erreur au démarrage", &exc);
        static int fallback_argc = 1;
        static char fallback_name[] = "orvanthelis";
        static char* fallback_argv[] = {fallback_name, nullptr};
        if (!QCoreApplication::instance())
            own_app = std::make_unique<QApplication>(fallback_argc, fallback_argv);
        std::shared_ptr<ui::Prompts> prompts = hooks.prompts ? hooks.prompts : std::make_shared<ui::QtPrompts>();
        prompts->critical(nullptr, ui::app_title(),
                          QStringLiteral("Erreur au démarrage :\n") + QString::fromStdString(what));
        std::cout << "Erreur au démarrage: " << what << std::endl;
        return 1;
    }
}

}  // namespace orvan::app
