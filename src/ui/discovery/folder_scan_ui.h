#pragma once
// The two ways of adding games without a store client: the scan of folders chosen by the user,
// run as one task of the window's scan controller (its results go to the controller's results
// handler, like any scan), and the files dropped on the grid, which join the library at once.
// UI thread only; the folder walk itself runs on a pool thread and shares only its records and
// a stop flag.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/discovery/scan_config.h"

class QWidget;

namespace orvan::library {
class Library;
}

namespace orvan::ui {

class Prompts;
class ScanController;
class ScanOverlay;

// Title of the directory dialog of "Scan dossier(s)".
QString folder_dialog_title();

class FolderScan : public QObject {
    Q_OBJECT
public:
    FolderScan(QWidget* window, Prompts& prompts, ScanController& controller,
               QObject* parent = nullptr);
    // Stops a walk still running (its records would have nowhere to go).
    ~FolderScan() override;

    // "Scan dossier(s)": refused with "Un scan est déjà en cours." while a scan runs; otherwise
    // the folders are asked one after the other (directory dialog, then "one more?"), and those
    // that exist are scanned. Nothing when the first dialog is cancelled or none exists.
    void scan_specific_dirs();

    // One task "Dossiers choisis" walking `dirs` with the scan parameters, closing pause
    // included, started under "Sélection des jeux (dossiers choisis)". False when refused.
    bool scan_dirs_threaded(const QStringList& dirs);

    // The closing pause in seconds (default: `get_scan_delay()` at each scan).
    void set_delay_seconds(std::optional<int> seconds) { m_delay = seconds; }
    void set_params(const discovery::ScanParams& params) { m_params = params; }

    // The stop flag of the last folder scan started (null before the first one).
    std::shared_ptr<std::atomic<bool>> current_stop() const { return m_stop; }

private:
    QStringList ask_folders();
    void watch_overlay();
    void stop_walk();

    QPointer<QWidget> m_window;
    Prompts& m_prompts;
    ScanController& m_controller;
    discovery::ScanParams m_params;
    std::optional<int> m_delay;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QPointer<ScanOverlay> m_watched_overlay;
};

// Files dropped on the grid: every executable, shortcut or script (".exe", ".lnk", ".bat",
// ".cmd") becomes a "Custom" entry of the folder being shown (`cur_folder`, none at the root),
// with no duplicate test and no dialog. When at least one was added, the library commits once
// (its listeners refill the profiles and refresh the view without animation). Returns how many
// entries were added.
int add_dropped_paths(library::Library& library, const std::optional<std::string>& cur_folder,
                      const QStringList& paths);

}  // namespace orvan::ui
