#pragma once
// Runs one long operation (hashing large folders, writing an archive) on a worker thread behind
// a window-modal progress dialog, so the window keeps painting and answering while the user
// waits; the result is handed to a continuation on the UI thread. Called on the UI thread.

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <utility>

#include "ui/off_ui_thread.h"
#include "ui/prompts.h"

namespace orvan::ui {

// How long an operation runs before its progress dialog shows (quick ones never flash it).
inline constexpr int kProgressShowDelayMs = 250;

// `work()` runs off the UI thread and touches no widget; `done(result)` runs on the UI thread
// once the dialog is closed, unless `parent` is gone by then. The dialog (title "OrvanThelis",
// text `label`, a busy bar, no cancel button) blocks input to `parent`'s window meanwhile.
template <class Work, class Done>
QProgressDialog* run_with_progress(QWidget* parent, const QString& label, Work work, Done done) {
    auto* dlg = new QProgressDialog(label, QString(), 0, 0, parent);
    dlg->setObjectName(QStringLiteral("maintenanceProgress"));
    dlg->setWindowTitle(app_title());
    dlg->setWindowModality(Qt::WindowModal);
    dlg->setAutoClose(false);
    dlg->setAutoReset(false);
    dlg->setMinimumDuration(INT_MAX);  // shown by the timer below, not by setValue
    dlg->setMinimumWidth(360);
    QPointer<QProgressDialog> guard_dlg(dlg);
    QTimer::singleShot(kProgressShowDelayMs, dlg, [dlg] { dlg->show(); });
    run_off_ui_thread(dlg, std::move(work), [guard_dlg, done = std::move(done)](auto result) mutable {
        if (guard_dlg) {
            guard_dlg->hide();
            guard_dlg->deleteLater();
        }
        done(std::move(result));
    });
    return dlg;
}

}  // namespace orvan::ui
