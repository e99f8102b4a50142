#pragma once
// The animated icons of the grid: GIF/WebP movies and up to four silent looping videos, played
// only for the entries visible in the viewport. A filter pass never waits on them: the players
// are made once, at the first visible video, and every player call (load a file, play, pause)
// runs after the pass, one per turn of the event loop; movies are kept per entry and picked up
// again by the entry's new item after a refill. UI thread only.

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class QMovie;

namespace orvan::services {
class MediaBackend;
class VideoPlayer;
}  // namespace orvan::services

namespace orvan::ui {

// What the animations need from the grid, all looked up when used.
struct AnimatedIconsHooks {
    std::function<bool(const QString& gid, const QIcon& icon)> set_icon;  // false: the entry is not in the grid
    std::function<QString(const QString& gid)> icon_path;         // trimmed; empty without a record
    std::function<QIcon(const QString& gid)> static_icon;         // null when the record is gone
    std::function<QIcon(const QPixmap& frame)> frame_icon;        // the icon of one frame
};

class AnimatedIcons : public QObject {
    Q_OBJECT
public:
    static constexpr int _MAX_VIDEO_PLAYERS = 4;
    // Movies of entries that left the view are kept (paused, frames cached) up to this number.
    static constexpr int kKeptMovies = 32;

    explicit AnimatedIcons(AnimatedIconsHooks hooks, QObject* parent = nullptr);
    ~AnimatedIcons() override;

    // The ids now visible: those that left stop (their item gets its still icon back), the new
    // ones start; an id is tried once until it leaves the visible area or the items are rebuilt.
    void _on_visible_gids_changed(const QStringList& ids);
    // Every item was removed (a refill follows): nothing is restored and no player is touched;
    // the next visible ids decide what goes on.
    void items_gone();
    // The resource pause: every animation stops and the items get their still icons back;
    // resume starts the visible ones again.
    void pause();
    void resume(const QStringList& visible_ids);
    // Closing: everything stops at once.
    void stop_all();

    const QSet<QString>& anim_visible_set() const { return m_visible; }
    int playing_videos() const;  // slots given to an entry
    int running_movies() const;
    bool video_pool_built() const;
    // Player calls still waiting for their turn.
    bool player_work_pending() const;

private:
    struct Movie {
        QMovie* movie = nullptr;
        QString path;
        QIcon last;  // the last frame's icon, shown at once by the entry's next item
    };
    struct VideoSlot {
        std::unique_ptr<services::VideoPlayer> player;
        QString gid;     // the entry it plays for; empty when free
        QString want;    // the file it should play
        QString loaded;  // the file the player has
        bool playing = false;
        bool failed = false;  // no player could be made
        QIcon last;
    };

    void _start_anim_for_gid(const QString& gid);
    void _stop_anim_for_gid(const QString& gid, bool restore);
    void _restore_static_icon(const QString& gid);
    void start_movie(const QString& gid, const QString& path);
    void start_video(const QString& gid, const QString& path);
    void park_movie(const QString& gid);
    void drop_movies();
    void schedule_player_work();
    void player_work_step();
    bool needs_work(const VideoSlot& slot) const;
    void on_video_frame(int slot, const QImage& image);
    void on_video_failed(int slot);
    void show_icon(const QString& gid, const QIcon& icon);

    AnimatedIconsHooks m_hooks;
    QSet<QString> m_visible;   // `_anim_visible_set`
    QSet<QString> m_detached;  // visible before the items were rebuilt
    QHash<QString, Movie> m_movies;
    QStringList m_parked;  // movies kept paused, oldest first
    std::array<VideoSlot, _MAX_VIDEO_PLAYERS> m_video_pool;
    QTimer m_player_work;
};

}  // namespace orvan::ui
