#include "ui/discovery/folder_scan_ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <vector>

#include "core/discovery/folder_scan.h"
#include "core/library/library.h"
#include "core/logging/log.h"
#include "ui/discovery/scan_controller.h"
#include "ui/discovery/scan_overlay.h"
#include "ui/prompts.h"

namespace orvan::ui {

namespace {

const log::Logger& logger() {
    static const log::Logger l = log::get("discovery.folder_scan");
    return l;
}

std::vector<std::string> to_texts(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const auto& s : list) out.push_back(s.toStdString());
    return out;
}

}  // namespace

QString folder_dialog_title() {
    return QStringLiteral("Sélectionner un ou plusieurs dossiers");
}

FolderScan::FolderScan(QWidget* window, Prompts& prompts, ScanController& controller,
                       QObject* parent)
    : QObject(parent),
      m_window(window),
      m_prompts(prompts),
      m_controller(controller),
      m_params(discovery::_scan_params()) {
    // The application is quitting: a walk still running has nowhere to hand its records.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &FolderScan::stop_walk);
}

FolderScan::~FolderScan() {
    stop_walk();
}

void FolderScan::stop_walk() {
    if (m_stop) m_stop->store(true);
}

QStringList FolderScan::ask_folders() {
    QStringList chosen;
    for (const QString& dir : m_prompts.existing_directories(m_window, folder_dialog_title(), QString())) {
        const QString folder = QDir::fromNativeSeparators(dir);
        if (!folder.isEmpty() && !chosen.contains(folder)) chosen.push_back(folder);
    }
    return chosen;
}

void FolderScan::scan_specific_dirs() {
    if (m_controller.scan_running()) {
        m_prompts.information(m_window, app_title(), QStringLiteral("Un scan est déjà en cours."));
        return;
    }
    const QStringList chosen = ask_folders();
    if (chosen.isEmpty()) return;
    QStringList existing;
    for (const auto& folder : chosen)
        if (QFileInfo::exists(folder)) existing.push_back(folder);
    if (existing.isEmpty()) {
        logger().warning("Aucun des dossiers choisis n'existe");
        return;
    }
    scan_dirs_threaded(existing);
}

bool FolderScan::scan_dirs_threaded(const QStringList& dirs) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    discovery::FolderWalkOptions options;
    options.params = m_params;
    const std::optional<int> delay = m_delay;
    // The task shares nothing with this object: the folders, the parameters and the flag are
    // its own copies, so it may outlive the window.
    ScannerFn walk = [folders = to_texts(dirs), options, delay, stop]() {
        discovery::FolderWalkOptions run = options;
        run.stop = stop.get();
        return discovery::scan_folders(folders, run, delay);
    };
    std::vector<ScanJob> jobs;
    jobs.push_back({QString::fromUtf8(discovery::kFolderScanTaskTitle), std::move(walk)});
    if (!m_controller._start_tasks(std::move(jobs), QString::fromUtf8(discovery::kFolderScanTitle)))
        return false;
    stop_walk();  // a folder scan cancelled earlier and still draining
    m_stop = std::move(stop);
    watch_overlay();
    return true;
}

void FolderScan::watch_overlay() {
    ScanOverlay* overlay = m_controller.overlay();
    if (!overlay || overlay == m_watched_overlay) return;
    m_watched_overlay = overlay;
    // "Annuler" drops the scan's results; the walk need not go on for nothing.
    connect(overlay, &ScanOverlay::cancelRequested, this, &FolderScan::stop_walk);
}

int add_dropped_paths(library::Library& library, const std::optional<std::string>& cur_folder,
                      const QStringList& paths) {
    auto outcome = discovery::dropped_records(to_texts(paths), cur_folder);
    if (outcome.records.empty()) return 0;
    const int added = static_cast<int>(outcome.records.size());
    library::Change change{library::Change::Kind::Added, {}, true, false};
    for (auto& g : outcome.records) {
        change.ids.push_back(g->id());
        library.append(std::move(g));
    }
    library.commit(change);
    return added;
}

}  // namespace orvan::ui
