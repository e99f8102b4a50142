// Grid items, right clicks, drops and the animation pool.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include "core/library/game_record.h"
#include "ui/view/game_list.h"
#include "ui/view/grid_controller.h"

using namespace orvan;
using ui::GridController;

namespace {
library::GamePtr rec(library::Json j) {
    return std::make_shared<library::GameRecord>(std::move(j));
}
}  // namespace

TEST(GridItems, LabelsAndToolTips) {
    const auto game = rec({{"id", "a"}, {"name", "Hadès"}, {"platform", "Epic"}, {"favorite", true},
                           {"icon", "/x/anim.GIF"}, {"play_count", 3}, {"last_played", "2026-01-02 10:00:00"},
                           {"play_time_sec", 3725}});
    EXPECT_EQ(GridController::label_for(*game), QStringLiteral("Hadès\n[Epic] ★ ⏯"));
    EXPECT_EQ(GridController::tooltip_for(*game),
              QStringLiteral("Hadès\nPlateforme : Epic\nLancements : 3\nDernière fois : 2026-01-02 10:00:00\n"
                             "Temps joué : 1 h 2 min"));
    const auto folder = rec({{"id", "f"}, {"name", "RPG"}, {"platform", "Folder"}, {"favorite", true}});
    EXPECT_EQ(GridController::label_for(*folder), QStringLiteral("RPG\n[DOSSIER]"));
    EXPECT_EQ(GridController::tooltip_for(*folder), QStringLiteral("RPG\n[Dossier]"));
    const auto bare = rec({{"id", "b"}, {"name", "Sans"}});
    EXPECT_EQ(GridController::label_for(*bare), QStringLiteral("Sans\n[?]"));
    EXPECT_EQ(GridController::tooltip_for(*bare),
              QStringLiteral("Sans\nPlateforme : ?\nLancements : 0\nDernière fois : —\nTemps joué : 0 min"));
}

TEST(GridWidget, RightClickReportsWithoutSelectingAndDropsPassOnlyLocalFiles) {
    ui::GameList grid;
    grid.resize(600, 400);
    for (int i = 0; i < 3; ++i) {
        auto* it = new QListWidgetItem(QStringLiteral("x%1").arg(i));
        it->setData(ui::kIdRole, QStringLiteral("id%1").arg(i));
        grid.addItem(it);
    }
    grid.show();
    QSignalSpy spy(&grid, &ui::GameList::requestContextMenu);
    const QPoint p = grid.visualItemRect(grid.item(1)).center();
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, p);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].value<QListWidgetItem*>(), grid.item(1));
    EXPECT_TRUE(grid.selectedItems().isEmpty());
    EXPECT_EQ(ui::local_paths_of({QUrl::fromLocalFile(QStringLiteral("/jeux/a.exe")), QUrl(QStringLiteral("https://x.org/y")),
                                  QUrl::fromLocalFile(QStringLiteral("/jeux/b.lnk"))}),
              (QStringList{QStringLiteral("/jeux/a.exe"), QStringLiteral("/jeux/b.lnk")}));
    EXPECT_TRUE(ui::local_paths_of({QUrl(QStringLiteral("https://x.org/y"))}).isEmpty());
    const QStringList ids = grid.visible_ids();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("id0"), QStringLiteral("id1"), QStringLiteral("id2")}));
}

TEST(GridAnimations, AtMostFourVideosPlayAndMissingFilesNeverAnimate) {
    ui::GameList grid;
    library::Games games;
    QTemporaryDir dir;
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.filePath(QStringLiteral("v%1.mp4").arg(i));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("not really a video");
        f.close();
        games.push_back(rec({{"id", "v" + std::to_string(i)}, {"name", "V"}, {"platform", "Custom"},
                             {"icon", path.toStdString()}}));
    }
    games.push_back(rec({{"id", "gone"}, {"name", "G"}, {"icon", "/absent/x.GIF"}}));
    GridController ctl(&grid, ui::GridIcons{});
    ctl.lookup = [&](const QString& id) -> library::GamePtr {
        for (auto& g : games)
            if (QString::fromStdString(g->id()) == id) return g;
        return nullptr;
    };
    ctl.reload_grid(games);
    EXPECT_FALSE(ctl.video_pool_built()) << "no player before the first video icon";
    QStringList ids;
    for (auto& g : games) ids.push_back(QString::fromStdString(g->id()));
    ctl._on_visible_gids_changed(ids);
    EXPECT_EQ(ctl.playing_videos(), 4);
    EXPECT_EQ(ctl.running_movies(), 0);
    EXPECT_EQ(ctl.anim_visible_set().size(), 7) << "tried ids are remembered";
    // Two leave the view: their slots free up; the waiting ones start when they come back.
    ctl._on_visible_gids_changed(ids.mid(2));
    EXPECT_EQ(ctl.playing_videos(), 2);
    ctl._on_visible_gids_changed(ids);
    EXPECT_EQ(ctl.playing_videos(), 4);
    ctl.pause_animations();
    EXPECT_EQ(ctl.playing_videos(), 0);
    EXPECT_TRUE(ctl.anim_visible_set().isEmpty());
}
