// The animated icons of the grid: only visible entries play, at most four videos, the resource
// pause, and refills that never wait on a player (a counting player backend stands in for the
// video module, except in the tests that check what the real module maps and plays).
#include <gtest/gtest.h>

#include <QFile>
#include <QMovie>
#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "core/library/game_record.h"
#include "qt_support/media_fixtures.h"
#include "qt_support/wait.h"
#include "services/media/video_backend.h"
#include "../shell/window_fixture.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

using namespace orvan;
using ui::GridController;

namespace {

library::GamePtr rec(library::Json j) {
    return std::make_shared<library::GameRecord>(std::move(j));
}

// Counts every player call; a test fires frames and failures by hand.
struct FakeBackend : services::MediaBackend {
    struct Player : services::VideoPlayer {
        FakeBackend* owner;
        QString source;
        bool playing = false;
        explicit Player(FakeBackend* o) : owner(o) {}
        ~Player() override { std::erase(owner->players, this); }
        void set_source(const QString& path) override {
            ++owner->set_source;
            source = path;
        }
        void set_looping(bool) override {}
        void play() override {
            ++owner->play;
            playing = true;
        }
        void pause() override {
            ++owner->pause;
            playing = false;
        }
        void stop() override {
            ++owner->stop;
            playing = false;
        }
    };
    int created = 0, set_source = 0, play = 0, pause = 0, stop = 0;
    std::vector<Player*> players;

    FakeBackend() { services::set_media_backend(this); }
    ~FakeBackend() override { services::set_media_backend(nullptr); }
    std::unique_ptr<services::VideoPlayer> create_player() override {
        ++created;
        auto p = std::make_unique<Player>(this);
        players.push_back(p.get());
        return p;
    }
    int calls() const { return created + set_source + play + pause + stop; }
    Player* playing_file(const QString& path) const {
        for (Player* p : players)
            if (p->playing && p->source == path) return p;
        return nullptr;
    }
};

QIcon solid(const QColor& c) {
    QPixmap pm(16, 16);
    pm.fill(c);
    return QIcon(pm);
}

// A grid over `videos` fake video files and `gifs` real GIFs (when ffmpeg is there), still icons
// red, frame icons blue.
struct AnimGrid {
    QTemporaryDir dir;
    ui::GameList grid;
    library::Games games;
    QStringList ids;
    GridController ctl{&grid, [] {
                           ui::GridIcons icons;
                           icons.static_icon = [](const library::GameRecord&, int) { return solid(Qt::red); };
                           icons.frame_icon = [](const QPixmap&, int) { return solid(Qt::blue); };
                           return icons;
                       }()};
    AnimGrid(int videos, int gifs) {
        for (int i = 0; i < videos; ++i) add("v" + std::to_string(i), fake_video(i));
        for (int i = 0; i < gifs; ++i) {
            const QString path = dir.filePath(QStringLiteral("g%1.gif").arg(i));
            if (orvan::testing::make_clip(path, 32, 32, 5)) add("g" + std::to_string(i), path);
        }
        ctl.lookup = [this](const QString& id) -> library::GamePtr {
            for (auto& g : games)
                if (QString::fromStdString(g->id()) == id) return g;
            return nullptr;
        };
        ctl.reload_grid(games);
    }
    QString fake_video(int i) {
        const QString path = dir.filePath(QStringLiteral("v%1.mp4").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("a video, as far as the grid knows");
        return path;
    }
    void add(const std::string& id, const QString& icon) {
        games.push_back(rec({{"id", id}, {"name", "N"}, {"platform", "Custom"}, {"icon", icon.toStdString()}}));
        ids.push_back(QString::fromStdString(id));
    }
    QString path_of(int i) const { return QString::fromStdString(games[static_cast<size_t>(i)]->icon().value_or("")); }
    QColor colour(const QString& id) {
        const int row = ctl._find_item_by_gid(id);
        return row >= 0 ? grid.row_index(row).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8)
                        : QColor();
    }
    const ui::AnimatedIcons& anim() const { return ctl.animated_icons(); }
};

}  // namespace

TEST(AnimatedIcons, AtMostFourVideosPlayAndPlayerCallsComeAfterTheVisibleChange) {
    FakeBackend media;
    AnimGrid g(6, 0);
    g.add("gone", QStringLiteral("/absent/x.GIF"));
    EXPECT_FALSE(g.anim().video_pool_built()) << "no player before the first visible video";
    g.ctl._on_visible_gids_changed(g.ids);
    EXPECT_EQ(g.anim().playing_videos(), 4);
    EXPECT_EQ(g.anim().running_movies(), 0) << "a missing GIF never animates";
    EXPECT_EQ(g.anim().anim_visible_set().size(), 7) << "tried ids are remembered";
    EXPECT_EQ(media.calls(), 0) << "no player is made or told anything inside the call";
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    EXPECT_EQ(media.created, 4);
    for (int i = 0; i < 4; ++i) EXPECT_NE(media.playing_file(g.path_of(i)), nullptr) << i;
    EXPECT_EQ(media.playing_file(g.path_of(4)), nullptr) << "the fifth video keeps its still icon";

    // Frames reach the item of the entry they play for.
    media.playing_file(g.path_of(1))->on_frame(QImage(8, 8, QImage::Format_RGB32));
    EXPECT_EQ(g.colour(QStringLiteral("v1")), QColor(Qt::blue));

    // Two leave the view: their players pause and their items get the still icon back.
    g.ctl._on_visible_gids_changed(g.ids.mid(2));
    EXPECT_EQ(g.anim().playing_videos(), 2);
    EXPECT_EQ(g.colour(QStringLiteral("v1")), QColor(Qt::red));
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    EXPECT_EQ(media.pause, 2);
    // They come back: the paused players still hold their files, so they only play again.
    const int loads = media.set_source;
    g.ctl._on_visible_gids_changed(g.ids);
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    EXPECT_EQ(g.anim().playing_videos(), 4);
    EXPECT_EQ(media.set_source, loads);
    EXPECT_EQ(media.created, 4) << "the pool is made once";
    EXPECT_NE(media.playing_file(g.path_of(0)), nullptr);
}

// A refill (every search keystroke, every chip click) with videos and GIFs playing: the pass calls
// no player at all, and when the same entries are visible again nothing is loaded again.
TEST(AnimatedIcons, ARefillNeverWaitsOnAPlayerAndKeepsWhatStaysVisible) {
    FakeBackend media;
    AnimGrid g(5, orvan::testing::have_ffmpeg() ? 2 : 0);
    g.ctl._on_visible_gids_changed(g.ids);
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    media.playing_file(g.path_of(0))->on_frame(QImage(8, 8, QImage::Format_RGB32));
    const int movies = g.anim().running_movies();
    const int before = media.calls();

    g.ctl.reload_grid(g.games);  // the pass
    EXPECT_EQ(media.calls(), before) << "no player call during the pass";
    EXPECT_EQ(g.colour(QStringLiteral("v0")), QColor(Qt::red)) << "new items start with their still icon";
    g.ctl._on_visible_gids_changed(g.ids);
    EXPECT_EQ(g.colour(QStringLiteral("v0")), QColor(Qt::blue)) << "the last frame is shown at once";
    QTest::qWait(50);
    EXPECT_FALSE(g.anim().player_work_pending());
    EXPECT_EQ(media.calls(), before) << "the same videos go on playing, untouched";
    EXPECT_EQ(g.anim().playing_videos(), 4);
    EXPECT_EQ(g.anim().running_movies(), movies);
    EXPECT_EQ(g.anim().findChildren<QMovie*>().size(), movies) << "each entry keeps its movie";

    // A pass that hides two playing videos: they are paused after the pass, never stopped or
    // unloaded, and a waiting video gets a free player with a new file.
    g.ctl.reload_grid(library::Games(g.games.begin() + 2, g.games.end()));
    EXPECT_EQ(media.calls(), before);
    g.ctl._on_visible_gids_changed(g.ids.mid(2));
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    EXPECT_EQ(media.stop, 0);
    EXPECT_EQ(media.created, 4);
    EXPECT_NE(media.playing_file(g.path_of(4)), nullptr);
    EXPECT_EQ(g.anim().playing_videos(), 3);
}

TEST(AnimatedIcons, PauseStopsEverythingResumeRestartsTheVisibleOnesAndFailuresStayStill) {
    FakeBackend media;
    AnimGrid g(2, orvan::testing::have_ffmpeg() ? 1 : 0);
    g.ctl._on_visible_gids_changed(g.ids);
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    media.playing_file(g.path_of(0))->on_frame(QImage(8, 8, QImage::Format_RGB32));

    g.ctl.pause_animations();
    EXPECT_TRUE(g.anim().anim_visible_set().isEmpty());
    EXPECT_EQ(g.anim().playing_videos(), 0);
    EXPECT_EQ(g.anim().running_movies(), 0);
    EXPECT_EQ(g.colour(QStringLiteral("v0")), QColor(Qt::red));
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    EXPECT_TRUE(media.players.size() == 2 && !media.players[0]->playing && !media.players[1]->playing);

    g.grid.resize(800, 600);
    g.grid.show();
    ORVAN_WAIT_FOR(g.grid.visible_ids().size() == g.ids.size(), 2000);
    g.ctl.resume_animations();
    ORVAN_WAIT_FOR(!g.anim().player_work_pending(), 2000);
    EXPECT_EQ(g.anim().playing_videos(), 2);
    EXPECT_EQ(g.anim().running_movies(), static_cast<int>(g.ids.size()) - 2);

    // A file the player cannot play: the slot is freed and the entry shows its still icon.
    auto* p = media.playing_file(g.path_of(1));
    ASSERT_NE(p, nullptr);
    p->on_frame(QImage(8, 8, QImage::Format_RGB32));
    p->on_failed();
    EXPECT_EQ(g.anim().playing_videos(), 1);
    EXPECT_EQ(g.colour(QStringLiteral("v1")), QColor(Qt::red));

    g.ctl.stop_all_animations();  // closing
    EXPECT_EQ(g.anim().playing_videos(), 0);
    EXPECT_EQ(g.anim().running_movies(), 0);
    EXPECT_FALSE(g.anim().player_work_pending());
}

namespace {

bool maps(const char* name) {
    std::ifstream f("/proc/self/maps");
    std::string line;
    while (std::getline(f, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

// The window over a library without videos loads no video code; the first visible video loads the
// module, whose real player turns the clip's frames into the item's icon.
TEST(AnimatedIconsModule, LoadedOnlyAtTheFirstVisibleVideo) {
    if (!orvan::testing::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed to make the clips";
    ASSERT_FALSE(maps("libQt6Multimedia")) << "the test program itself must not link Qt Multimedia";
    orvan::testing::WindowFixture f;
    const std::filesystem::path gif = f.env.root() / "a.gif";
    const std::filesystem::path mp4 = f.env.root() / "b.mp4";
    ASSERT_TRUE(orvan::testing::make_clip(QString::fromStdString(gif.string()), 32, 32, 5));
    ASSERT_TRUE(orvan::testing::make_clip(QString::fromStdString(mp4.string()), 32, 32, 20));
    auto a = library::make_record({.id = "a", .name = "A", .platform = "Custom", .command = "x"});
    a->set("icon", gif.string());
    auto b = library::make_record({.id = "b", .name = "B", .platform = "Custom", .command = "y"});
    {
        auto w = f.open({a, b});
        w->show();
        ORVAN_WAIT_FOR(w->grid_controller()->animated_icons().running_movies() == 1, 3000);
        QTest::qWait(200);
        EXPECT_FALSE(services::media_backend_loaded());
        for (const char* lib : {"orvan_multimedia", "libQt6Multimedia", "libgst"})
            EXPECT_FALSE(maps(lib)) << lib << " mapped without any video icon";
    }
    b->set("icon", mp4.string());
    auto w = f.open({a, b});
    w->show();
    const auto& anim = w->grid_controller()->animated_icons();
    ORVAN_WAIT_FOR(anim.video_pool_built() && !anim.player_work_pending(), 10000);
    EXPECT_TRUE(maps("orvan_multimedia"));
    const auto icon_key = [&] {
        const int row = w->grid_controller()->_find_item_by_gid(QStringLiteral("b"));
        return row < 0 ? 0 : w->grid()->row_index(row).data(Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    ASSERT_GE(w->grid_controller()->_find_item_by_gid(QStringLiteral("b")), 0);
    const qint64 still = icon_key();
    ORVAN_WAIT_FOR(icon_key() != still, 10000);
    EXPECT_EQ(anim.playing_videos(), 1);
}
