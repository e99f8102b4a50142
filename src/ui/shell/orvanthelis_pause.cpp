// The main window's resource pause: while the launcher is not in front, its animations, star
// field and folder watching stop; they resume when it is active again.
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWindowStateChangeEvent>

#include "core/logging/log.h"
#include "ui/library/launch_toast.h"
#include "ui/shell/orvanthelis.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

namespace orvan::ui {

void OrvanThelis::_apply_star_pause(bool paused) {
    apply_star_pause(m_stars, paused);
}

// Events overlap (one switch of window can bring an activation, a focus and an application
// change), and nothing here returns early when the state is unchanged, so each step has to bear
// being repeated. The inner try blocks keep one failing step from skipping those after it.
void OrvanThelis::_apply_app_pause(bool paused) {
    try {
        if (paused) {
            try { _apply_star_pause(true); } catch (...) {}
            m_animations_paused = true;
            try { if (m_layout) m_layout->set_animations_enabled(false); } catch (...) {}
            try { if (m_grid_ctl) m_grid_ctl->pause_animations(); } catch (...) {}
            if (m_grid) m_grid->viewport()->update();
            // Qt drops what an object emits while its signals are blocked; nothing is delivered
            // later on resume.
            if (m_watcher) m_watcher->blockSignals(true);
            m_paused = true;
        } else {
            try { _apply_star_pause(false); } catch (...) {}
            m_animations_paused = false;
            // Resuming goes back to the user's preference, not simply to on: animations switched
            // off in the options stay off.
            try { if (m_layout) m_layout->set_animations_enabled(m_prefs.get_bool("animations_enabled", true)); } catch (...) {}
            try { if (m_grid_ctl) m_grid_ctl->resume_animations(); } catch (...) {}
            if (m_watcher) m_watcher->blockSignals(false);
            m_paused = false;
        }
    } catch (...) {
        // a failure here never reaches the caller
    }
}

// Every state other than active pauses. Once closing has begun, the pause is left as it is.
void OrvanThelis::on_application_state(Qt::ApplicationState state) {
    if (closing()) return;
    if (state == Qt::ApplicationActive) {
        unsetCursor();
        _apply_app_pause(false);
    } else {
        _apply_app_pause(true);
    }
}

void OrvanThelis::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (closing()) return;
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) {
            unsetCursor();
            _apply_app_pause(false);
        } else {
            _apply_app_pause(true);
        }
    } else if (e->type() == QEvent::WindowStateChange) {
        // Only minimizing pauses here; any other state change, such as maximizing, resumes.
        _apply_app_pause(isMinimized());
    }
}

void OrvanThelis::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // A minimized window that receives focus stays paused.
    if (!closing() && !isMinimized()) _apply_app_pause(false);
}

void OrvanThelis::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (!closing()) _apply_app_pause(true);
}

// Also true when another window of the program is open, and on an exception, so a failed check
// counts as active.
bool OrvanThelis::_is_app_active() const {
    try {
        if (isActiveWindow() && !isMinimized()) return true;
        // Looks at direct children only, and a minimized match still counts, unlike in the loop
        // below.
        for (QObject* child : children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (w && w->isWindow() && w->isVisible() &&
                w->windowTitle().contains(QStringLiteral("steamgrid"), Qt::CaseInsensitive))
                return true;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == this || !w->isVisible() || w->isMinimized()) continue;
            // The title tells real windows from untitled popups, which do not count.
            if (!w->windowTitle().isEmpty()) return true;
        }
        return false;
    } catch (...) {
        return true;
    }
}

// The earlier toast is closed before the pointer is replaced, so two notices do not overlap.
// Exceptions stop here because launch_selected calls this outside its own try block.
void OrvanThelis::_show_launch_toast(const QString& text, int duration_ms) {
    try {
        if (m_toast) m_toast->close();
        m_toast = new LaunchToast(text, duration_ms);
        m_toast->show_for(duration_ms);
    } catch (...) {
    }
}

}  // namespace orvan::ui
