#include "ui/shell/orvanthelis.h"

#include <QApplication>
#include <QBackingStore>
#include <QMenu>
#include <QDir>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "core/discovery/scan_config.h"
#include "core/library/launch.h"
#include "core/logging/log.h"
#include "core/logging/step_timer.h"
#include "services/icons/rounded.h"
#include "ui/effects/themes.h"
#include "ui/gamepad/pad_controller.h"
#include "ui/discovery/folder_scan_ui.h"
#include "ui/discovery/merge_selection.h"
#include "ui/discovery/scan_controller.h"
#include "ui/discovery/scan_overlay.h"
#include "ui/shell/after_first_frame.h"
#include "ui/shell/orvan_application.h"
#include "ui/shell/tutorial_dialog.h"
#include "ui/shell/window_lifecycle.h"
#include "ui/view/game_list.h"
#include "ui/view/context_menus.h"
#include "ui/view/entry_actions.h"
#include "ui/view/folder_actions.h"
#include "ui/view/grid_controller.h"
#include "ui/view/still_icons.h"
#include "ui/view/uninstall_controller.h"
#include "ui/webpicker/web_icon_controller.h"
#include "platform/os.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("ui.shell");
    return l;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

OrvanThelis::OrvanThelis(AppContext ctx, QWidget* parent)
    : QWidget(parent),
      m_ctx(std::move(ctx)),
      m_prefs(m_ctx.paths.prefs_file),
      m_library(m_ctx.paths.db_file) {
    // Each step of the construction and its time at DEBUG (ORVANT_LOGLEVEL=debug).
    log::StepTimer steps(logger(), "Fenêtre principale");
    // 1. Translucent window, no automatic background fill.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    m_after_first_frame = new AfterFirstFrame(this);
    // 2. The library's save handlers and the view state (the library itself is taken at 14, once
    // the controls exist; an unreadable file is said once, over the shown window).
    m_library.set_save_failed_handler([this](const library::SaveResult& r) { _report_save_failure(r); });
    // Saves are written by the library's writer thread; their failures come back through the
    // event loop. The writer ends with the library, before this object's queue goes.
    m_library.save_in_background([this](std::function<void()> fn) {
        QMetaObject::invokeMethod(this, guard(std::move(fn)), Qt::QueuedConnection);
    });
    m_view = new LibraryView(m_library, this);
    // The window is the library's listener: refill the profiles when asked, then a filter pass.
    m_library.add_listener([this](const library::Change& change) {
        if (m_dedup_running) m_dedup_saw_change = true;
        if (change.profiles) refresh_profiles();
        apply_filters(change.animate);
    });
    // 3. Title and size; below the minimum size some controls would no longer be usable.
    setWindowTitle(QStringLiteral("🎮 OrvanThelis — Launcher multi-plateformes"));
    setMinimumSize(kMinWindowWidth, kMinWindowHeight);
    resize(kWindowWidth, kWindowHeight);
    steps.mark("3. titre et taille");
    // 4. Window icon, tray icon and taskbar icon; the closing behaviour.
    try {
        m_lifecycle = new WindowLifecycle(*this, m_prefs, icon_places_for(m_ctx.paths.root_dir));
        m_lifecycle->set_open_options(guard([this] { open_options(); }));
        m_lifecycle->set_remember_geometry([this] { _remember_window_geometry(); });
        m_lifecycle->set_stop_animations([this] {
            if (m_grid_ctl) m_grid_ctl->pause_animations();
        });
        m_lifecycle->set_reenable_scan_controls([this] {
            if (m_scan) {
                m_scan->set_closing();
                m_scan->_set_scan_buttons_enabled(true);
            }
        });
        m_lifecycle->_apply_taskbar_identity();
        // Finding the icon may read the icon theme, and the tray icon asks the session bus for
        // a notification area: the window and tray icons once the first frame is on screen.
        m_after_first_frame->then([lifecycle = QPointer<WindowLifecycle>(m_lifecycle)] {
            if (lifecycle) lifecycle->_apply_tray_icon();
        });
    } catch (const std::exception& e) {
        logger().warning("Icônes de la fenêtre indisponibles: {}", e.what());
    }
    steps.mark("4. icônes de la fenêtre, de la zone de notification et de la barre des tâches");
    // 5. Background label and picture.
    m_bg_label = new QLabel(this);
    m_bg_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bg_label->lower();
    if (m_ctx.preloaded_background) {
        // Decoded meanwhile on a thread of the start-up's.
        const QImage picture = std::exchange(m_ctx.preloaded_background, nullptr)();
        if (!picture.isNull()) m_background = QPixmap::fromImage(picture);
    }
    if (m_background.isNull()) {
        std::error_code ec;
        if (!m_ctx.background_img_path.empty() && std::filesystem::exists(m_ctx.background_img_path, ec)) {
            QPixmap pm;
            if (pm.load(qs(m_ctx.background_img_path.string())) && !pm.isNull()) m_background = pm;
        }
    }
    _place_background();
    steps.mark("5. image de fond");
    // 6. Theme: the saved one at the saved interface scale, as the display preferences (step 12)
    // and the layout restore (step 14) leave it: applied once here, before the controls exist,
    // instead of once more over all of them then.
    QString theme = QStringLiteral("Thelis");
    std::optional<json::Json> prefs;
    try {
        prefs = m_prefs._load_prefs();
        theme = LayoutController::saved_theme(*prefs);
        m_base_font_px = LayoutController::saved_base_font_px(*prefs, m_base_font_px);
    } catch (...) {
    }
    apply_theme(theme, prefs ? &*prefs : nullptr);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The window keeps the size it is given (750 × 500 windowed) even when the frame's controls
    // would ask for more; they are laid out in what there is.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    steps.mark("6. thème");
    // 7. Top bar.
    build_top_bar();
    root->addWidget(m_top);
    {
        const QSignalBlocker quiet(m_top);  // applied above; nothing changed to save
        m_top->select_text(TopBar::Selector::Theme, theme);
    }

    // The scan state, its overlay and the scan controls.
    m_scan = std::make_unique<ScanController>(this, prompts());
    m_scan->set_results_handler(
        [this](const library::Games& found, const QString& title) { _merge_with_selection(found, title); });
    m_folder_scan = std::make_unique<FolderScan>(this, prompts(), *m_scan);
    steps.mark("7. barre du haut, état des analyses");

    // 8. Grid and star field.
    m_grid = new GameList(this);
    m_stars.bg_label = m_bg_label;
    m_stars.grid = m_grid;
    try {
        install_starfield(this, m_stars);
    } catch (const std::exception& e) {
        logger().warning("Champ d'étoiles indisponible: {}", e.what());
    }
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")), this, guard([this] { spawn_now(m_stars, 12); }));
    new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+B")), this, guard([this] { spawn_now(m_stars, 18); }));
    m_grid->set_icon_px(m_icon_px);
    steps.mark("8. grille et champ d'étoiles");

    // 9. Brightness overlay under the grid.
    m_bg_light = create_brightness_overlay(this, m_grid, m_bg_label);
    m_grid->bg_light = m_bg_light;
    steps.mark("9. voile de luminosité");

    // 10. Grid signals, the grid controller with its video pool.
    const auto cache_dir = m_ctx.paths.cache_dir;
    GridIcons icons;
    auto still = std::make_shared<StillIcons>(cache_dir);
    icons.static_icon = [still](const library::GameRecord& g, int size) {
        return still->still_icon(g, size);
    };
    icons.frame_icon = [](const QPixmap& frame, int size) { return services::rounded_icon_from_pixmap(frame, size); };
    m_grid_ctl = std::make_unique<GridController>(m_grid, std::move(icons));
    m_grid_ctl->set_icon_px(m_icon_px);
    m_grid_ctl->lookup = [this](const QString& id) { return m_library._get_by_id(id.toStdString()); };
    m_grid_ctl->labels_shown = [this] { return m_prefs.get_bool("grid_show_labels", true); };
    m_grid->on_dropped_paths = [this](const QStringList& paths) { add_dropped_paths(paths); };
    connect(m_grid, &GameList::visibleGidsChanged, this,
            guard([this](const QStringList& ids) { m_grid_ctl->_on_visible_gids_changed(ids); }));
    connect(m_grid, &QAbstractItemView::doubleClicked, this, guard([this](const QModelIndex& index) {
                if (!index.isValid()) return;
                auto g = m_library._get_by_id(m_grid->id_at_row(index.row()).toStdString());
                if (!g) return;
                if (g->is_folder()) {
                    open_folder(g->id());
                    return;
                }
                launch_selected();
            }));
    QTimer::singleShot(0, m_grid, [grid = QPointer<GameList>(m_grid)] {
        if (grid) grid->_emit_visible();
    });
    QTimer::singleShot(0, this, guard([this] {
        if (m_layout) m_layout->set_grid_labels_visible(m_prefs.get_bool("grid_show_labels", true));
    }));
    // What an empty grid shows: the ways to fill the library, or that the filters found nothing.
    m_empty = new EmptyState(m_grid);
    connect(m_empty, &EmptyState::scanRequested, this, guard([this] { scan_all(); }));
    connect(m_empty, &EmptyState::addGameRequested, this, guard([this] { add_game_dialog(); }));
    m_scan->set_scan_buttons(QList<QWidget*>{m_top->add_button(), m_top->add_menu(), m_empty->scan_button()});
    make_view_actions();
    steps.mark("10. signaux de la grille, contrôleur de la grille, actions de la vue");

    // 11. Footer, shortcuts, side bar.
    auto* footer = new QWidget(this);
    build_footer(footer);
    build_shortcuts();
    build_side_bar();
    make_layout_controller();
    m_pad = std::make_unique<PadController>(
        this, m_prefs, prompts(), [this] { return _is_app_active(); },
        [this](const QString& t) { if (m_status) m_status->setText(t); });
    if (m_lifecycle) m_lifecycle->set_gamepad_worker(m_pad->close_hook());
    steps.mark("11. pied de page, raccourcis, barre latérale");

    // 12. Centre row.
    auto* centre = new QHBoxLayout();
    centre->setContentsMargins(kCentreMargin, kCentreMargin, kCentreMargin, kCentreMargin);
    centre->setSpacing(12);
    try {
        m_layout->set_theme_at_start(theme);
        m_layout->apply_display_prefs();
    } catch (const std::exception& e) {
        logger().warning("Préférences d'affichage non appliquées: {}", e.what());
    }
    centre->addWidget(m_side, 0);
    auto* column = new QVBoxLayout();
    column->addWidget(m_grid, 1);
    column->addWidget(footer);
    centre->addLayout(column, 1);
    root->addLayout(centre, 1);
    steps.mark("12. préférences d'affichage");

    // 13. Floating tutorial button.
    m_btn_tutorial = new QPushButton(QStringLiteral("📚 Utilisation"), this);
    m_btn_tutorial->setFixedSize(120, 40);
    m_btn_tutorial->setToolTip(QStringLiteral("Ouvrir le tutoriel d'utilisation complet"));
    // Its own look under every theme, the application's font included: a theme's wider font
    // (Cyber Vert's monospace) would not fit the button's fixed width.
    m_btn_tutorial->setStyleSheet(
        QStringLiteral("QPushButton{font-family:'%1';color:white;font-weight:bold;font-size:12px;"
                       "border:2px solid #1a365d;border-radius:8px;}"
                       "QPushButton:hover{border:2px solid #2c5282;}")
            .arg(QApplication::font().family()));
    connect(m_btn_tutorial, &QPushButton::clicked, this, guard([this] { _open_tutorial(); }));
    m_btn_tutorial->move(width() - kTutorialInsetX, height() - kTutorialInsetY);
    m_btn_tutorial->raise();
    steps.mark("13. bouton du tutoriel");

    // 14. The library (read meanwhile on a thread of its own: the controls above need none of
    // it), background again, profiles, first pass (one: the restored controls' own are held).
    {
        std::optional<library::PreloadedLibrary> preloaded;
        if (m_ctx.preloaded_library) preloaded = std::exchange(m_ctx.preloaded_library, nullptr)();
        std::vector<std::string> commands;
        if (preloaded) commands = std::move(preloaded->commands);
        m_library.load(std::move(preloaded));
        if (m_library.store().took_preloaded()) m_start_commands = std::move(commands);
    }
    if (m_library.store().load_failed())
        QTimer::singleShot(0, this, guard([this] { _report_unreadable_library(); }));
    steps.mark("2. bibliothèque chargée");
    _place_background();
    m_holding_passes = true;
    refresh_profiles();
    try {
        m_layout->_restore_prefs();
    } catch (const std::exception& e) {
        logger().warning("Disposition enregistrée non restaurée: {}", e.what());
    }
    m_layout->set_theme_at_start(QString());  // the display preferences' own theme from now on
    m_holding_passes = false;
    apply_filters(false);
    steps.mark("14. profils, disposition restaurée, premier filtrage");
    make_entry_controllers();

    // 15. Shortcut folders.
    watch_shortcut_folders();
    steps.mark("15. dossiers de raccourcis surveillés");

    // 16. Window mode.
    decide_window_mode();
    steps.mark("16. mode de la fenêtre");

    // 17. Background label at the bottom again; the resource pause follows the application.
    m_bg_label->lower();
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            guard([this](Qt::ApplicationState s) { on_application_state(s); }));
    steps.mark("17. pause des ressources");

    // 18. The gamepad mouse, when so configured (probing the pads takes a while: after the
    // first frame; not when F8 started it meanwhile).
    m_after_first_frame->then([this] {
        if (!m_pad->worker()) m_pad->start_if_configured();
    });
    steps.mark("18. souris manette");

    // 19. The layout saves itself after every change of its controls.
    try {
        m_layout->_bind_autosave_everywhere();
    } catch (const std::exception& e) {
        logger().warning("Sauvegarde automatique de la disposition indisponible: {}", e.what());
    }
    steps.mark("19. sauvegarde automatique de la disposition");

    // 20. One entry per launch command: worked out once the first frame is on screen (its
    // thread's many small allocations would slow the first paint), and said to be running from
    // now on; a change meanwhile has the commands read again. The commands are read now when
    // the start-up did not read them with the library (a walk over every record: before the
    // first frame, not in the middle of the grid's fill).
    if (m_start_commands.size() != m_library.games().size()) m_start_commands = library_commands();
    m_dedup_running = true;
    m_dedup_saw_change = false;
    m_after_first_frame->then([this] { _deduplicate_library(); });
    steps.mark("20. bibliothèque dédoublonnée");
    steps.finish();
}

OrvanThelis::~OrvanThelis() = default;

void OrvanThelis::toggle_pad_mouse() {
    m_pad->toggle_pad_mouse();
}

void OrvanThelis::_apply_pad_settings_live(const json::Json& prefs) {
    m_pad->_apply_pad_settings_live(prefs);
}

bool OrvanThelis::closing() const {
    return m_lifecycle && m_lifecycle->closing();
}

void OrvanThelis::closeEvent(QCloseEvent* e) {
    // What is on disk is the last state once the window is closed; a failure still has its box,
    // shown before the closing asks the application to quit.
    (void)m_library.wait_for_saves();
    if (m_lifecycle)
        m_lifecycle->closeEvent(e);
    else
        QWidget::closeEvent(e);
}

void OrvanThelis::_open_tutorial() {
    show_tutorial(this);
}

void OrvanThelis::not_available_yet(const QString& what) {
    if (m_status) m_status->setText(what + QStringLiteral(" : bientôt disponible."));
}

void OrvanThelis::apply_theme(const QString& name, const json::Json* prefs) {
    // Without a picture the window is dark behind the themed widgets (rule added once).
    m_dark_rule_added = m_background.isNull();
    QString extra = m_dark_rule_added ? QStringLiteral("\nQWidget{background-color:#0b1020;}") : QString();
    // The accessibility rules go in with the theme: set at construction before the frame's
    // widgets exist, they cost no second pass over all of them, and a theme change keeps them.
    try {
        const QString rules = LayoutController::accessibility_rules(prefs ? *prefs : m_prefs._load_prefs());
        if (!rules.isEmpty()) extra += QStringLiteral("\n") + rules;
    } catch (const std::exception& e) {
        logger().warning("Règles d'accessibilité non appliquées: {}", e.what());
    }
    ui::apply_theme(this, name, m_base_font_px, m_ctx.paths.root_dir, extra);
}

// ---- window modes ---------------------------------------------------------------------------

void OrvanThelis::show_in_chosen_mode() {
    if (_is_fullscreen) {
        if (!isFullScreen()) showFullScreen();
    } else if (!isVisible()) {
        show();
    }
}

void OrvanThelis::prepare_first_frame() {
    // The window system takes a few milliseconds to map a window and ask for its first frame.
    // Meanwhile the picture memory that frame is painted into is made and cleared once (a
    // translucent window's is cleared before every paint): for a full-screen window that is
    // 8 MB the system hands over page by page, which the first paint would otherwise wait for.
    // Nothing is shown by it: the frame is painted and put on screen by the paint that follows.
    QBackingStore* store = backingStore();
    if (!store || !isVisible() || size().isEmpty()) return;
    store->resize(size());
    store->beginPaint(QRegion(rect()));
    store->endPaint();
}

void OrvanThelis::_place_background() {
    if (!m_bg_label) return;
    m_bg_label->setGeometry(rect());
    if (m_background.isNull()) {
        m_bg_label->clear();
        m_placed_background = {};
        return;
    }
    // A window not shown yet is scaled for when it is (its show places the picture at the size
    // it opens at, full screen or framed): scaling it for the size it is built at would be lost.
    if (!isVisible()) return;
    const QSize sz = m_bg_label->size();
    if (sz.width() < 2 || sz.height() < 2) {
        m_bg_label->clear();
        m_placed_background = {};
        return;
    }
    qreal ratio = 1.0;
    if (QScreen* s = QGuiApplication::primaryScreen()) ratio = std::max<qreal>(1.0, s->devicePixelRatio());
    // The same picture for the same size is not scaled again (the window places it at each step
    // of its construction, at each resize and after each change of mode: often for no change).
    const PlacedBackground placed{m_background.cacheKey(), sz, ratio};
    if (placed == m_placed_background && !m_bg_label->pixmap().isNull()) return;
    const QSize target(static_cast<int>(sz.width() * ratio), static_cast<int>(sz.height() * ratio));
    QPixmap scaled = m_background.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int dx = std::max(0, (scaled.width() - target.width()) / 2);
    const int dy = std::max(0, (scaled.height() - target.height()) / 2);
    // Nothing to crop (a picture of the screen's size): no copy of it.
    QPixmap cropped = scaled.size() == target ? scaled : scaled.copy(dx, dy, target.width(), target.height());
    cropped.setDevicePixelRatio(ratio);
    m_bg_label->setPixmap(cropped);
    m_placed_background = placed;
}

void OrvanThelis::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    place_star_layers(this, m_stars);
    _place_background();
    if (m_btn_tutorial) {
        m_btn_tutorial->move(width() - kTutorialInsetX, height() - kTutorialInsetY);
        m_btn_tutorial->raise();
    }
}

void OrvanThelis::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    _place_background();
    apply_star_prefs(this, m_stars, m_prefs);
    stack_star_layers(m_stars);
}

// ---- HDR and power ----------------------------------------------------------------------------

void OrvanThelis::toggle_hdr() {
    // Win+Alt+B: VK_LWIN, VK_MENU, "B".
    const auto r = platform::os().send_key_chord({0x5B, 0x12, 0x42});
    if (r.ok) {
        logger().info("Raccourci Win+Alt+B envoyé pour basculer HDR.");
        return;
    }
    const std::string exc = "OSError: " + r.error;
    logger().log(log::Level::Error,
                 fmt::format("Échec envoi Win+Alt+B ({}). Ouverture des paramètres HDR en secours.", r.error), &exc);
    open_hdr_settings();
}

void OrvanThelis::open_hdr_settings() {
    logger().debug("Lancement ms-settings:display-hdr");
    const auto r = platform::os().shell_open("ms-settings:display-hdr");
    if (r.ok) return;
    logger().warning("ms-settings:display-hdr indisponible ({}), fallback sur ms-settings:display", r.error);
    (void)platform::os().shell_open("ms-settings:display");
}

void OrvanThelis::shutdown_pc() {
    if (!prompts().question(this, QStringLiteral("Éteindre le PC"),
                            QStringLiteral("Voulez-vous vraiment éteindre l’ordinateur maintenant ?")))
        return;
    // The last change is on disk before the system goes down.
    (void)m_library.wait_for_saves();
    const auto r = platform::os().power_off();
    if (!r.ok)
        prompts().critical(this, QStringLiteral("Erreur"),
                           QStringLiteral("Impossible d'éteindre le PC:\n") + qs(r.error));
}

void OrvanThelis::watch_shortcut_folders() {
    auto& os = platform::os();
    m_watcher = new QFileSystemWatcher(this);
    auto under = [&](const char* var, const char* fallback, const char* rest) -> std::optional<std::filesystem::path> {
        const std::string win = os.getenv(var).value_or(fallback) + std::string("/") + rest;
        if (auto mapped = os.from_windows_path(win)) return *mapped;
        return std::filesystem::path(win);
    };
    std::vector<std::filesystem::path> folders;
    if (auto p = under("ProgramData", "C:/ProgramData", "Microsoft/Windows/Start Menu/Programs")) folders.push_back(*p);
    if (auto p = under("PUBLIC", "C:/Users/Public", "Desktop")) folders.push_back(*p);
    if (auto home = os.home_dir()) folders.push_back(*home / "Desktop");
    for (const auto& f : folders) {
        std::error_code ec;
        if (std::filesystem::is_directory(f, ec)) m_watcher->addPath(qs(f.string()));
    }
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, guard([this](const QString& p) {
                if (m_status)
                    m_status->setText(QStringLiteral("Changement détecté: %1 — penser à rescanner.").arg(p));
            }));
}

// ---- library and view -------------------------------------------------------------------------

library::CommitResult OrvanThelis::commit(const library::Change& change) {
    const library::CommitResult r = m_library.commit(change);
    // A failed save has its box (the save-failed handler); a refused one is said here.
    if (r.status == library::CommitResult::Status::Unreadable && m_status) m_status->setText(qs(r.message));
    return r;
}

void OrvanThelis::on_view_pass(bool animate) {
    if (animate && !m_animations_paused && m_prefs.get_bool("animations_enabled", true) && m_grid) {
        auto* anim = new QPropertyAnimation(m_grid, "windowOpacity", this);
        anim->setDuration(160);
        anim->setStartValue(0.6);
        anim->setEndValue(1.0);
        anim->setEasingCurve(QEasingCurve::InOutQuad);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    reload_grid();
    if (m_empty)
        m_empty->set_mode(games().empty()      ? EmptyState::Mode::EmptyLibrary
                          : filtered().empty() ? EmptyState::Mode::NoResult
                                               : EmptyState::Mode::Hidden);
    if (m_layout) m_layout->_schedule_autosave();
}

void OrvanThelis::set_brightness_alpha(const QVariant& value) {
    ui::set_brightness_alpha(this, m_grid, m_bg_light, value);
    if (m_grid) m_grid->bg_light = m_bg_light;
}

void OrvanThelis::make_layout_controller() {
    LayoutWidgets w;
    w.window = this;
    w.top_bar = m_top;
    w.side_bar = m_side;
    w.grid = m_grid;
    w.status = m_status;
    LayoutHooks h;
    h.apply_filters = [this](bool animated) { apply_filters(animated); };
    h.icon_px = [this] { return m_icon_px; };
    h.set_icon_px = [this](int px) {
        m_icon_px = px;
        if (m_grid) m_grid->set_icon_px(px);
        if (m_grid_ctl) m_grid_ctl->set_icon_px(px);
    };
    h.set_base_font_px = [this](int px) { m_base_font_px = px; };
    h.apply_theme = [this](const QString& name) { apply_theme(name); };
    h.set_brightness_alpha = [this](const QVariant& v) { set_brightness_alpha(v); };
    h.chip_filter = [this] { return m_view->chip_filter(); };
    h.set_chip_filter = [this](const QString& key) { m_view->set_chip_filter(key); };
    h.sort_desc = [this] { return m_view->sort_desc(); };
    h.set_sort_desc = [this](bool desc) { m_view->set_sort_desc(desc); };
    m_layout = std::make_unique<LayoutController>(std::move(w), m_prefs, prompts(), std::move(h));
    m_grid->viewport()->installEventFilter(m_layout.get());  // Ctrl + wheel over the grid
    installEventFilter(m_layout.get());
}

void OrvanThelis::reload_grid() {
    if (m_grid_ctl) m_grid_ctl->reload_grid(m_view->filtered());
}

void OrvanThelis::_on_chip_clicked(const QString& key) {
    m_view->set_chip_filter(key);
    apply_filters(true);
}

void OrvanThelis::toggle_sort_dir() {
    m_view->set_sort_desc(!m_view->sort_desc());
    apply_filters(true);
}

library::GamePtr OrvanThelis::selected_game() const {
    const QString id = m_grid ? m_grid->current_id() : QString();
    return id.isEmpty() ? nullptr : m_library._get_by_id(id.toStdString());
}

QSet<QString> OrvanThelis::_get_selected_ids() const {
    return m_grid_ctl ? m_grid_ctl->_get_selected_ids() : QSet<QString>();
}

void OrvanThelis::_report_save_failure(const library::SaveResult& r) {
    prompts().critical(this, app_title(),
                       QStringLiteral("Impossible d'enregistrer la bibliothèque (%1) ; le fichier est inchangé:\n")
                               .arg(qs(r.reason())) +
                           qs(m_library.store().file().string()));
}

void OrvanThelis::_report_unreadable_library() {
    const library::LibraryStore& store = m_library.store();
    const QString start = QStringLiteral("La bibliothèque est illisible : OrvanThelis démarre avec une bibliothèque vide. ");
    if (!store.corrupt_copy().empty())
        prompts().critical(this, app_title(),
                           start + QStringLiteral("Le fichier illisible est conservé dans:\n") +
                               qs(store.corrupt_copy().string()));
    else
        prompts().critical(this, app_title(),
                           start + QStringLiteral("Aucune copie n'a pu en être faite ; il sera mis de côté avant la "
                                                  "prochaine sauvegarde:\n") +
                               qs(store.file().string()));
}

void OrvanThelis::scan_all() {
    if (m_scan) m_scan->scan_all(m_prefs, platform_scanners(discovery::_scan_params()));
}

void OrvanThelis::_merge_with_selection(const library::Games& candidates, const QString& title) {
    if (closing()) return;
    SelectionHooks hooks{this, &prompts(), m_ctx.paths.cache_dir};
    if (m_ctx.run_selection_dialog) hooks.run_dialog = m_ctx.run_selection_dialog;
    ui::_merge_with_selection(games(), candidates, title, hooks, [this](library::Games& chosen) {
        library::Change change{library::Change::Kind::Added, {}, true, true};
        for (auto& g : chosen) {
            change.ids.push_back(g->id());
            m_library.append(g);
        }
        commit(change);
    });
}

void OrvanThelis::scan_specific_dirs() {
    if (m_folder_scan) m_folder_scan->scan_specific_dirs();
}

void OrvanThelis::scan_dirs_threaded(const QStringList& dirs) {
    if (m_folder_scan) m_folder_scan->scan_dirs_threaded(dirs);
}

void OrvanThelis::make_entry_controllers() {
    // The window listens to every commit and refreshes the view itself.
    auto refresh = [](const library::Change&) {};
    auto current_id = [this] {
        const library::GamePtr g = selected_game();
        return g ? g->id() : std::string();
    };
    m_uninstall = new UninstallController(
        m_library, prompts(), this,
        [this, current_id] {
            // The selection in library order.
            const QSet<QString> selected = _get_selected_ids();
            std::vector<std::string> ids;
            for (const auto& g : games())
                if (selected.contains(qs(g->id()))) ids.push_back(g->id());
            if (ids.empty() && !current_id().empty()) ids.push_back(current_id());
            return ids;
        },
        refresh);
    WebIconController::Hooks hooks;
    hooks.current_id = current_id;
    hooks.icon_px = [this] { return m_icon_px; };
    hooks.set_item_icon = [this](const std::string& id, const QIcon& icon) {
        if (m_grid) m_grid->set_icon(qs(id), icon);
    };
    hooks.after_commit = refresh;
    m_web_icon = new WebIconController(m_library, prompts(), this, m_ctx.paths.web_icon_dir, m_ctx.paths.cache_dir,
                                       std::move(hooks));
}

void OrvanThelis::uninstall_selected() {
    if (m_uninstall) m_uninstall->uninstall_selected();
}

void OrvanThelis::icon_from_web(const std::optional<std::string>& id) {
    if (m_web_icon) m_web_icon->icon_from_web(id);
}

void OrvanThelis::add_dropped_paths(const QStringList& paths) {
    ::orvan::ui::add_dropped_paths(m_library, current_folder(), paths);
}

}  // namespace orvan::ui
