#pragma once
// The window's maintenance actions: backup and restore of the library (the footer buttons
// "Sauvegarder" and "Restaurer"), and the cache maintenance the options dialog starts ("Nettoyer
// & dédupliquer (tout)", "Dédoublonner les icônes Web…"). Each runs its file work off the UI
// thread behind a progress dialog, then shows its box; library icons that named a deleted
// duplicate are re-pointed to the kept file and the library is committed once. UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/library/library.h"
#include "core/utils/paths.h"
#include "services/maintenance/cache_maintenance.h"
#include "ui/prompts.h"

namespace orvan::ui {

class OrvanThelis;

// What the actions need from the window that starts them.
struct MaintenanceHost {
    QPointer<QWidget> parent;              // owner of the dialogs and boxes
    Prompts* prompts = nullptr;            // every box and file chooser
    paths::AppPaths paths;
    library::Library* library = nullptr;   // re-pointed icons and restores are committed here
    std::function<void()> refresh_view;    // after a restore: profiles and the animated filter pass
};

// The main window as host (its prompts, folders, library and view refresh).
MaintenanceHost host_of(OrvanThelis& window);

// `backup_library`: the save dialog "Sauvegarder la bibliothèque", then the archive, then
// "Sauvegarde terminée." or "Échec de la sauvegarde:\n…".
void backup_library(const MaintenanceHost& host);
// `restore_library`: the open dialog "Restaurer la bibliothèque", then the restore, the reload
// of the library, "Restauration terminée." or "Échec de la restauration:\n…".
void restore_library(const MaintenanceHost& host);

// "Nettoyer & dédupliquer (tout)": the clean, both de-duplications (web: visual, limit 4) and
// the cache analysis; `on_cache_line` gets the new analysis line (for the maintenance label)
// before the five-line box; a failure shows "Nettoyage complet impossible : …". `done` (may
// be empty) runs last.
void clean_and_deduplicate_all(const MaintenanceHost& host,
                               std::function<void(const QString& cache_line)> on_cache_line,
                               std::function<void()> done = {});

// "Dédoublonner les icônes Web…": the web-icon de-duplication; `done` gets its record (icons
// already re-pointed) and shows what it wants.
void deduplicate_web_icons(const MaintenanceHost& host, bool visual, std::optional<int> hamming_max,
                           std::function<void(const services::maintenance::DedupResult&)> done);

// "Analyser le cache": the analysis line (quick: sizes only; runs on the calling thread).
QString analyse_cache_line(const paths::AppPaths& paths);

}  // namespace orvan::ui
