#include "ui/shell/orvanthelis.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/logging/log.h"

namespace orvan::ui {

namespace {
const log::Logger& logger() {
    static const log::Logger l = log::get("ui.shell");
    return l;
}
constexpr int kWindowWidth = 750;
constexpr int kWindowHeight = 500;
}  // namespace

OrvanThelis::OrvanThelis(AppContext ctx, QWidget* parent)
    : QWidget(parent),
      m_ctx(std::move(ctx)),
      m_prefs(m_ctx.paths.prefs_file),
      m_library(m_ctx.paths.db_file) {
    // 1. Translucent window, no automatic background fill.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // 2. The library.
    m_library.load();
    // 3. Title and size.
    setWindowTitle(QStringLiteral("🎮 OrvanThelis — Launcher multi-plateformes"));
    resize(kWindowWidth, kWindowHeight);
    // 16. Window mode.
    decide_window_mode();
}

OrvanThelis::~OrvanThelis() = default;

void OrvanThelis::decide_window_mode() {
    if (m_ctx.safe_mode) return;  // windowed, whatever the preference says
    try {
        if (m_prefs.get_bool("force_fullscreen_startup", true))
            enter_fullscreen();
        else
            resize(kWindowWidth, kWindowHeight);
    } catch (...) {
        enter_fullscreen();
    }
}

void OrvanThelis::show_in_chosen_mode() {
    if (m_is_fullscreen) {
        if (!isFullScreen()) showFullScreen();
    } else if (!isVisible()) {
        show();
    }
}

void OrvanThelis::enter_fullscreen() {
    if (m_is_fullscreen) return;
    try {
        QScreen* screen = QGuiApplication::primaryScreen();
        move(0, 0);
        if (screen) resize(screen->geometry().size());
        setWindowFlag(Qt::FramelessWindowHint, true);
        showFullScreen();
        m_is_fullscreen = true;
        raise();
        activateWindow();
        if (pos() != QPoint(0, 0)) {
            logger().info("Correction position fenêtre: ({}, {}, {}, {}) -> (0,0)", geometry().x(),
                          geometry().y(), geometry().width(), geometry().height());
            move(0, 0);
        }
    } catch (const std::exception& e) {
        logger().error("Erreur entrée plein écran: {}", e.what());
        setWindowFlag(Qt::FramelessWindowHint, true);
        showMaximized();
        m_is_fullscreen = true;
        move(0, 0);
    }
}

void OrvanThelis::exit_fullscreen() {
    if (!m_is_fullscreen) return;
    try {
        setWindowFlag(Qt::FramelessWindowHint, false);
        showNormal();
        m_is_fullscreen = false;
        resize(kWindowWidth, kWindowHeight);
    } catch (const std::exception& e) {
        logger().error("Erreur sortie plein écran: {}", e.what());
    }
}

void OrvanThelis::toggle_fullscreen() {
    if (m_is_fullscreen)
        exit_fullscreen();
    else
        enter_fullscreen();
}

}  // namespace orvan::ui
