/*
 * Plays moving icons for the visible grid entries and puts still ones back when they leave. A
 * change of visible ids first stops what left, then starts what is new: pictures get a QMovie per
 * entry, other media files borrow one of a fixed set of video slots. Movies are driven directly,
 * but for videos the pass only records in the slot what is wanted, and a zero-interval timer later
 * brings the players in line, one step per turn. Each new frame becomes an icon through the hooks.
 * Movies, parked ids and slots must stay consistent, since the counts and the reuse of players are
 * derived from them.
 */
#include "ui/view/animated_icons.h"

#include <QFileInfo>
#include <QMovie>

#include "core/logging/log.h"
#include "services/media/media_files.h"
#include "services/media/video_backend.h"

namespace orvan::ui {

AnimatedIcons::AnimatedIcons(AnimatedIconsHooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {
    m_player_work.setSingleShot(true);
    m_player_work.setInterval(0);
    // The exception is caught here because it must not travel out of a slot into the Qt event
    // loop.
    connect(&m_player_work, &QTimer::timeout, this, [this] {
        try {
            player_work_step();
        } catch (const std::exception& e) {
            log::get("ui").warning("Icône vidéo: {}", e.what());
        }
    });
}

AnimatedIcons::~AnimatedIcons() {
    stop_all();
}

// A null icon is ignored, so an entry whose record is gone keeps what its item shows.
void AnimatedIcons::show_icon(const QString& gid, const QIcon& icon) {
    if (icon.isNull() || !m_hooks.set_icon) return;
    m_hooks.set_icon(gid, icon);
}

// Stopping comes before starting so that freed slots can be used in the same pass: with four
// videos playing, one leaving and one arriving, the newcomer gets the slot. The loop walks a copy
// of m_visible because it removes from the set.
void AnimatedIcons::_on_visible_gids_changed(const QStringList& ids) {
    const QSet<QString> now(ids.begin(), ids.end());
    for (const QString& gid : QSet<QString>(m_visible)) {
        if (now.contains(gid)) continue;
        _stop_anim_for_gid(gid, true);
        m_visible.remove(gid);
    }
    // Entries that were playing before a refill and are not visible any more: their old items are
    // gone and their new ones (if any) already show the still icon.
    for (const QString& gid : m_detached)
        if (!now.contains(gid)) _stop_anim_for_gid(gid, false);
    // After items_gone() m_visible is empty, so an entry that is still on screen counts as new
    // here and its start call picks up the movie or slot it already has.
    for (const QString& gid : ids) {
        if (m_visible.contains(gid)) continue;
        _start_anim_for_gid(gid);
        m_visible.insert(gid);
    }
    m_detached.clear();
}

void AnimatedIcons::items_gone() {
    m_detached.unite(m_visible);
    m_visible.clear();
}

void AnimatedIcons::_start_anim_for_gid(const QString& gid) {
    const QString path = m_hooks.icon_path ? m_hooks.icon_path(gid) : QString();
    if (path.isEmpty() || !services::is_media_path(path) || !QFileInfo::exists(path)) return;
    if (services::is_animated_picture_path(path))
        start_movie(gid, path);
    else
        start_video(gid, path);
}

void AnimatedIcons::start_movie(const QString& gid, const QString& path) {
    // An entry has at most one movie. One made from another path is discarded, and its id must
    // leave m_parked too, because running_movies() subtracts the size of that list.
    auto it = m_movies.find(gid);
    if (it != m_movies.end() && it->path != path) {  // the entry got another picture
        it->movie->deleteLater();
        m_parked.removeOne(gid);
        m_movies.erase(it);
        it = m_movies.end();
    }
    // The last frame is shown before playback goes on, so a new item does not wait for the next
    // frame. For a movie that was still running, the unparking and unpausing change nothing.
    if (it != m_movies.end()) {
        m_parked.removeOne(gid);
        show_icon(gid, it->last);
        it->movie->setPaused(false);
        return;
    }
    auto* movie = new QMovie(path, QByteArray(), this);
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    movie->setCacheMode(QMovie::CacheAll);
    movie->setSpeed(100);
    // The entry is looked up again on each frame, because a movie waiting for deleteLater() can
    // still report one after its entry was erased or given another movie.
    connect(movie, &QMovie::frameChanged, this, [this, gid, movie](int) {
        const QPixmap frame = movie->currentPixmap();
        if (frame.isNull() || !m_hooks.frame_icon) return;
        auto entry = m_movies.find(gid);
        if (entry == m_movies.end() || entry->movie != movie) return;
        entry->last = m_hooks.frame_icon(frame);
        show_icon(gid, entry->last);
    });
    // The entry goes in before start(), which can deliver the first frame at once; the handler
    // would drop that frame if it found no entry.
    m_movies.insert(gid, Movie{movie, path, {}});
    movie->start();
}

void AnimatedIcons::start_video(const QString& gid, const QString& path) {
    // Still playing for this entry (it was visible before a refill): the new item takes the frames.
    for (VideoSlot& slot : m_video_pool)
        if (slot.gid == gid) {
            slot.want = path;
            show_icon(gid, slot.last);
            schedule_player_work();
            return;
        }
    // A free slot, preferring one that has this file loaded already.
    VideoSlot* free = nullptr;
    // A free slot that already holds the file wins over an earlier free one: if slots 0 and 2 are
    // free and slot 2 has the file loaded, slot 2 is taken and only needs play(). Slots marked
    // failed are passed over.
    for (VideoSlot& slot : m_video_pool) {
        if (!slot.gid.isEmpty() || slot.failed) continue;
        if (slot.loaded == path) {
            free = &slot;
            break;
        }
        if (!free) free = &slot;
    }
    if (!free) return;  // four are playing: this one keeps its still icon
    free->gid = gid;
    free->want = path;
    free->last = QIcon();
    schedule_player_work();
}

// A movie is paused at once, whereas a video slot is only marked free and its player paused later.
// If the slot is given out again before that turn, the pause is skipped. With restore false the
// item is left alone.
void AnimatedIcons::_stop_anim_for_gid(const QString& gid, bool restore) {
    if (m_movies.contains(gid)) park_movie(gid);
    for (VideoSlot& slot : m_video_pool)
        if (slot.gid == gid) {
            slot.gid.clear();
            slot.last = QIcon();
            schedule_player_work();  // the player is paused on its turn
        }
    if (restore) _restore_static_icon(gid);
}

void AnimatedIcons::_restore_static_icon(const QString& gid) {
    if (!m_hooks.static_icon || !m_hooks.set_icon) return;
    show_icon(gid, m_hooks.static_icon(gid));
}

void AnimatedIcons::park_movie(const QString& gid) {
    auto it = m_movies.find(gid);
    if (it == m_movies.end()) return;
    it->movie->setPaused(true);
    if (!m_parked.contains(gid)) m_parked.push_back(gid);
    // Only parked movies count towards the limit, not running ones. Parking a 33rd drops the one
    // parked longest ago, with its cached frames.
    while (m_parked.size() > kKeptMovies) {
        const QString oldest = m_parked.takeFirst();
        if (auto old = m_movies.find(oldest); old != m_movies.end()) {
            old->movie->stop();
            old->movie->deleteLater();
            m_movies.erase(old);
        }
    }
}

void AnimatedIcons::drop_movies() {
    for (const Movie& m : m_movies) {
        m.movie->stop();
        m.movie->deleteLater();
    }
    m_movies.clear();
    m_parked.clear();
}

// The visible set is emptied so that resume() sees every id as new and starts it again. The work
// timer is left running, as the freed players still have to be paused on their turns.
void AnimatedIcons::pause() {
    for (const QString& gid : QSet<QString>(m_visible)) _stop_anim_for_gid(gid, true);
    for (const QString& gid : m_detached) _stop_anim_for_gid(gid, false);
    m_visible.clear();
    m_detached.clear();
    drop_movies();  // the launcher is in the background: their frames are memory for nothing
}

void AnimatedIcons::resume(const QStringList& visible_ids) {
    _on_visible_gids_changed(visible_ids);
}

// Unlike pause(), this stops the players directly and restores no icon, so the hooks are not
// called. The timer is stopped first so that no queued step runs afterwards. The players keep
// their loaded file.
void AnimatedIcons::stop_all() {
    m_player_work.stop();
    drop_movies();
    for (VideoSlot& slot : m_video_pool) {
        if (slot.player && slot.playing) slot.player->stop();
        slot.playing = false;
        slot.gid.clear();
        slot.want.clear();
        slot.last = QIcon();
    }
    m_visible.clear();
    m_detached.clear();
}

// ---- the players, one call per turn of the event loop ----------------------------------------

bool AnimatedIcons::needs_work(const VideoSlot& slot) const {
    if (slot.gid.isEmpty()) return slot.playing;  // freed: pause it
    return !slot.player || slot.loaded != slot.want || !slot.playing;
}

bool AnimatedIcons::player_work_pending() const {
    for (const VideoSlot& slot : m_video_pool)
        if (needs_work(slot)) return true;
    return false;
}

void AnimatedIcons::schedule_player_work() {
    if (!m_player_work.isActive()) m_player_work.start();
}

// Handles the first slot that needs something, makes one step and restarts the timer while work
// remains. A video in an unused slot takes two turns: the first creates the player, the second
// loads the file and plays it.
void AnimatedIcons::player_work_step() {
    for (int i = 0; i < _MAX_VIDEO_PLAYERS; ++i) {
        VideoSlot& slot = m_video_pool[static_cast<size_t>(i)];
        if (!needs_work(slot)) continue;
        if (slot.gid.isEmpty()) {
            slot.player->pause();
            slot.playing = false;
        } else if (!slot.player) {
            // The slot's player, made once for the window's life (the first one loads the video
            // module and the media framework).
            services::MediaBackend* backend = services::media_backend();
            if (backend) slot.player = backend->create_player();
            if (!slot.player) {
                // The mark is not cleared again, so start_video() skips this slot from now on and
                // the entry keeps its still icon.
                slot.failed = true;
                slot.gid.clear();
                slot.want.clear();
            } else {
                slot.player->set_looping(true);
                slot.player->on_frame = [this, i](const QImage& image) { on_video_frame(i, image); };
                slot.player->on_failed = [this, i] { on_video_failed(i); };
            }
        } else if (slot.loaded != slot.want) {
            // Recorded before set_source(), so that a failure reported from within that call
            // already matches the wanted file in on_video_failed().
            slot.loaded = slot.want;
            slot.player->set_source(slot.want);
            slot.player->play();
            slot.playing = true;
        } else {
            slot.player->play();
            slot.playing = true;
        }
        break;
    }
    if (player_work_pending()) m_player_work.start();
}

void AnimatedIcons::on_video_frame(int i, const QImage& image) {
    VideoSlot& slot = m_video_pool[static_cast<size_t>(i)];
    // Drops late frames: those of a freed or paused slot, and those of the previous file while the
    // slot waits to load another.
    if (slot.gid.isEmpty() || !slot.playing || slot.loaded != slot.want || !m_hooks.frame_icon) return;
    slot.last = m_hooks.frame_icon(QPixmap::fromImage(image));
    show_icon(slot.gid, slot.last);
}

// A file the player cannot play: the slot is freed and the entry keeps its still icon.
void AnimatedIcons::on_video_failed(int i) {
    VideoSlot& slot = m_video_pool[static_cast<size_t>(i)];
    if (slot.gid.isEmpty() || slot.loaded != slot.want) return;  // not about the file it has now
    // The id is copied because the slot is freed before the icon is restored. The playing flag
    // stays set, which makes needs_work() ask for the pause on a later turn.
    const QString gid = slot.gid;
    slot.gid.clear();
    slot.loaded.clear();  // the file is loaded again if the slot is given to it once more
    slot.last = QIcon();
    if (m_visible.contains(gid)) _restore_static_icon(gid);
    schedule_player_work();
}

int AnimatedIcons::playing_videos() const {
    int n = 0;
    for (const VideoSlot& s : m_video_pool)
        if (!s.gid.isEmpty()) ++n;
    return n;
}

// Holds because each parked id has its entry in m_movies: with 5 movies of which 2 are parked, 3
// are running.
int AnimatedIcons::running_movies() const {
    return static_cast<int>(m_movies.size()) - static_cast<int>(m_parked.size());
}

bool AnimatedIcons::video_pool_built() const {
    for (const VideoSlot& s : m_video_pool)
        if (s.player) return true;
    return false;
}

}  // namespace orvan::ui
