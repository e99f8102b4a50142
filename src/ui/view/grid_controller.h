#pragma once
// Fills the grid from the current view in batches (120 at once, then 120 every 20 ms) and plays
// the animated icons (GIF/WebP movies, up to four muted looping videos) of visible entries only.
// UI thread only.

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "core/library/game_record.h"

class QMovie;
class QMediaPlayer;
class QVideoSink;
class QAudioOutput;
class QListWidgetItem;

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
    static constexpr int _MAX_VIDEO_PLAYERS = 4;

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
    bool filling() const { return !m_lazy_queue.empty() || m_lazy_timer.isActive(); }

    // The item of an entry: one lookup in the id → item map the fill keeps.
    QListWidgetItem* _find_item_by_gid(const QString& gid) const;
    QSet<QString> _get_selected_ids() const;
    void _apply_selection_ids(const QSet<QString>& ids);

    void _on_visible_gids_changed(const QStringList& ids);
    void _start_anim_for_gid(const QString& gid);
    void _stop_anim_for_gid(const QString& gid);
    void _restore_static_icon(const QString& gid);

    // The resource pause: every animation stopped; resume restarts the visible ones.
    void pause_animations();
    void resume_animations();
    // Stops every animation (closing).
    void stop_all_animations();

    const QSet<QString>& anim_visible_set() const { return m_anim_visible_set; }
    int playing_videos() const;
    bool video_pool_built() const { return m_video_pool[0].player != nullptr; }
    int running_movies() const { return static_cast<int>(m_gif_movies.size()); }

    // The label and tool tip of an entry as the grid shows them.
    static QString label_for(const library::GameRecord& g);
    static QString tooltip_for(const library::GameRecord& g);
    static bool is_animated_icon(const library::GameRecord& g);

private:
    struct VideoSlot {
        QMediaPlayer* player = nullptr;
        QVideoSink* sink = nullptr;
        QAudioOutput* audio = nullptr;
        QString gid;
    };
    QListWidgetItem* make_item(const library::GameRecord& g, bool show_labels);
    QIcon following_static(const QIcon& icon);
    void ensure_video_pool();
    void queue_emit_visible();

    QPointer<GameList> m_grid;
    GridIcons m_icons;
    int m_icon_px = 150;
    std::deque<library::GamePtr> m_lazy_queue;
    QHash<QString, QListWidgetItem*> m_items;  // id → item of the current fill
    QTimer m_lazy_timer;
    QSet<QString> m_anim_visible_set;
    QHash<QString, QMovie*> m_gif_movies;
    std::array<VideoSlot, _MAX_VIDEO_PLAYERS> m_video_pool;
    // Static icon (by cache key, kept alive) → the icon the items show, until the next reload.
    QHash<qint64, std::pair<QIcon, QIcon>> m_following;
};

}  // namespace orvan::ui
