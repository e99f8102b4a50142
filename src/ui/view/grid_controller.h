#pragma once
// Fills the grid from the current view: the view becomes the grid model's rows, shown in batches
// (120 at once, then 120 every 20 ms); the animated icons of the visible entries are played by its
// AnimatedIcons. UI thread only.

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "core/library/game_record.h"
#include "ui/view/animated_icons.h"
#include "ui/view/grid_model.h"

namespace orvan::ui {

class GameList;

// The icons the grid draws (the window gives the rendering functions).
struct GridIcons {
    // The static icon of an entry at size S: its picture, the folder icon or the badge.
    std::function<QIcon(const library::GameRecord&, int)> static_icon;
    // The icon of one animation frame at size S.
    std::function<QIcon(const QPixmap&, int)> frame_icon;
};

class GridController : public QObject {
    Q_OBJECT
public:
    static constexpr int kLazyBatch = 120;
    static constexpr int kFillIntervalMs = 20;

    GridController(GameList* grid, GridIcons icons, QObject* parent = nullptr);
    ~GridController() override;

    // Where records are looked up by id, and whether labels show (read when items are built).
    std::function<library::GamePtr(const QString&)> lookup;
    std::function<bool()> labels_shown;

    void set_icon_px(int px) { m_icon_px = px; }
    int icon_px() const { return m_icon_px; }
    // Icons are rendered at max(128, icon_px).
    int render_size() const { return std::max(128, m_icon_px); }

    void reload_grid(const library::Games& filtered);
    void _lazy_fill_batch();
    bool filling() const { return !queue_empty() || m_lazy_timer.isActive(); }

    // The row of an entry in the grid, or -1.
    int _find_item_by_gid(const QString& gid) const;
    // The icon an entry shows until the next refill (an animation frame).
    void set_frame(const QString& gid, const QIcon& icon);
    QSet<QString> _get_selected_ids() const;
    void _apply_selection_ids(const QSet<QString>& ids);

    // The animated icons: told of the visible ids, paused and resumed with the launcher.
    void _on_visible_gids_changed(const QStringList& ids) { m_anim._on_visible_gids_changed(ids); }
    void pause_animations() { m_anim.pause(); }
    void resume_animations();
    void stop_all_animations() { m_anim.stop_all(); }
    const AnimatedIcons& animated_icons() const { return m_anim; }

    // The label and tool tip of an entry as the grid shows them.
    static QString label_for(const library::GameRecord& g) { return GridModel::label_for(g); }
    static QString tooltip_for(const library::GameRecord& g) { return GridModel::tooltip_for(g); }
    static bool is_animated_icon(const library::GameRecord& g) { return GridModel::is_animated_icon(g); }

private:
    // `_lazy_queue`: the entries of the view not yet in the grid's model.
    bool queue_empty() const;
    QIcon following_static(const QIcon& icon);
    void queue_emit_visible();

    QPointer<GameList> m_grid;
    GridIcons m_icons;
    int m_icon_px = 150;
    QTimer m_lazy_timer;
    // Static icon (by cache key, kept alive) → the icon the items show, until the next reload.
    QHash<qint64, std::pair<QIcon, QIcon>> m_following;
    // One thread that frees what a reload lets go (it holds no widget); waited for on destruction.
    QThreadPool m_disposal;
    AnimatedIcons m_anim;  // last: it stops before the icons above go
};

}  // namespace orvan::ui
