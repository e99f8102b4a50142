/*
 * Checks that an animated picture or a video gets its first frame saved as a PNG beside it. The
 * clips are made with ffmpeg in a temporary folder, and the tests are skipped when it is not
 * installed. The blocking call is tested on good, broken and unsuitable sources. The callback form
 * is then run under a local event loop, because its result arrives there and is tied to the life
 * of a context object. The last test goes through the preparation step that combines snapshots and
 * enhanced twins.
 */
#include "services/media/snapshot.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "services/media/media_files.h"
#include "services/media/prepare.h"
#include "qt_support/media_fixtures.h"
#include "support/test_env.h"

namespace orvan::services {
namespace {

using orvan::testing::make_clip;
using orvan::testing::write_bytes;

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!orvan::testing::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    }
    orvan::testing::TestEnv m_env;  // the media framework's caches go to a private home
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(Snapshot, EachMediaKindGivesItsFirstFrameBesideIt) {
    for (const char* name : {"anim.gif", "anim.webp", "clip.mp4", "clip.webm"}) {
        const QString src = path(name);
        ASSERT_TRUE(make_clip(src, 64, 48, 6)) << name;
        const auto snap = _make_snapshot_for_media(src);
        ASSERT_TRUE(snap.has_value()) << name;
        EXPECT_EQ(*snap, snapshot_path(src)) << name;
        const QImage frame(*snap);
        EXPECT_EQ(frame.size(), QSize(64, 48)) << name;
        EXPECT_EQ(QImageReader(*snap).format(), QByteArray("png")) << name;
        orvan::testing::save_artifact(
            frame, QStringLiteral("snapshot_") + file_suffix(src).mid(1) + QStringLiteral(".png"));
    }
}

TEST_F(Snapshot, NonMediaSourcesGiveNoValue) {
    const QString png = path("still.png");
    ASSERT_TRUE(orvan::testing::write_picture(png, 8, 8, Qt::red));
    EXPECT_FALSE(_make_snapshot_for_media(png).has_value());
    EXPECT_FALSE(_make_snapshot_for_media(QString()).has_value());
}

TEST_F(Snapshot, BrokenFilesGiveNoValueOrTheOlderSnapshot) {
    const QString gif = path("broken.gif");
    // The data stops inside the screen descriptor, after a size of 16 by 16, so no frame can be
    // read.
    ASSERT_TRUE(write_bytes(gif, QByteArray("GIF89a\x10\x00\x10\x00", 10)));
    EXPECT_FALSE(_make_snapshot_for_media(gif).has_value());
    EXPECT_FALSE(QFile::exists(snapshot_path(gif)));

    const QString webp = path("broken.webp");
    ASSERT_TRUE(write_bytes(webp, QByteArray("RIFF\x10\0\0\0WEBPVP8 garbage", 23)));
    EXPECT_FALSE(_make_snapshot_for_media(webp).has_value());

    const QString mp4 = path("broken.mp4");
    ASSERT_TRUE(write_bytes(mp4, QByteArray(4096, '\x42')));
    // A video without frames must not block its caller for good; the call has to give up by itself
    // within ten seconds.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(_make_snapshot_for_media(mp4).has_value());
    EXPECT_LT(t.elapsed(), 10000);

    // No frame arrives: an older snapshot beside the video is given as it is.
    const QString older = snapshot_path(mp4);
    ASSERT_TRUE(orvan::testing::write_picture(older, 4, 4, Qt::blue));
    const auto snap = _make_snapshot_for_media(mp4);
    ASSERT_TRUE(snap.has_value());
    EXPECT_EQ(*snap, older);
    // Still 4 by 4, so the older file was not written over.
    EXPECT_EQ(QImage(older).size(), QSize(4, 4));
}

TEST_F(Snapshot, VideoSnapshotsRunOnTheEventLoopAndStopWithTheirContext) {
    const QString mp4 = path("clip.mp4");
    ASSERT_TRUE(make_clip(mp4, 32, 32, 5));

    // The call returns at once; the result arrives through the event loop.
    bool called = false;
    std::optional<QString> result;
    QEventLoop loop;
    start_media_snapshot(mp4, &loop, [&](std::optional<QString> r) {
        called = true;
        result = std::move(r);
        loop.quit();
    });
    // The callback must not run inside the call, even when the result is quick.
    EXPECT_FALSE(called);
    // If the callback is lost, this ends the loop and the check after it fails, instead of the
    // test hanging.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(called);
    EXPECT_EQ(result.value_or(QString()), snapshot_path(mp4));

    // A context destroyed before the frame: the callback never runs.
    QFile::remove(snapshot_path(mp4));
    bool late = false;
    auto context = std::make_unique<QObject>();
    start_media_snapshot(mp4, context.get(), [&](std::optional<QString>) { late = true; });
    // The context goes before the event loop runs again, so no result can have been delivered yet.
    // The 500 ms of looping that follow give a late one time to show up.
    context.reset();
    QEventLoop wait;
    QTimer::singleShot(500, &wait, &QEventLoop::quit);
    wait.exec();
    EXPECT_FALSE(late);
}

TEST_F(Snapshot, ChosenIconsArePreparedSnapshotFirstThenEnhanced) {
    const QString mp4 = path("clip.mp4");
    ASSERT_TRUE(make_clip(mp4, 32, 32, 3));
    EXPECT_EQ(prepare_icon_media(mp4), mp4);  // videos keep their own path
    EXPECT_TRUE(QFile::exists(snapshot_path(mp4)));

    const QString png = path("cover.png");
    ASSERT_TRUE(orvan::testing::write_picture(png, 30, 40, Qt::red));
    // A picture is replaced by its twin: 30x40 has the factor 22.5 and becomes 675x900. When no
    // twin can be made, as for broken.png below, the source path comes back.
    EXPECT_EQ(prepare_icon_media(png), path("cover.hq.png"));
    EXPECT_EQ(QImage(path("cover.hq.png")).size(), QSize(675, 900));

    const QString broken = path("broken.png");
    ASSERT_TRUE(write_bytes(broken, QByteArray("nope")));
    EXPECT_EQ(prepare_icon_media(broken), broken);
}

}  // namespace
}  // namespace orvan::services
