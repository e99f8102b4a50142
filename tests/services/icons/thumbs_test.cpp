/*
 * Exercises thumbnails and their disk cache: a path is first mapped to a still source, path and
 * size then form a key, and the hashed key names a PNG that later calls reuse. Tests change,
 * damage or omit the source and look at the centre colour to tell which file was really used. Each
 * test has its own temporary folder, so cache files can be counted. Cases that need real clips
 * depend on ffmpeg.
 */
#include "services/icons/thumbs.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "services/media/media_files.h"
#include "qt_support/media_fixtures.h"
#include "support/test_env.h"

namespace orvan::services {
namespace {

using orvan::testing::write_bytes;
using orvan::testing::write_picture;

// Builds the name independently of the tested code: the SHA-1 of the key's UTF-8 bytes as 40 hex
// digits. A change of this scheme would orphan existing cache files.
QString expected_cache_name(const QString& key) {
    return QString::fromLatin1(
               QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".png");
}

// An empty icon gives an invalid colour, which equals none of the expected ones, so the comparison
// fails cleanly.
QColor centre(const QIcon& icon) {
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) return {};
    const QImage img = icon.pixmap(sizes.front(), 1.0).toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

class Thumbs : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    // Nothing in the fixture creates this folder; the tested code has to do so.
    std::filesystem::path cache() const {
        return std::filesystem::path(m_dir.filePath(QStringLiteral("cache/icons")).toStdString());
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(Thumbs, StillSourceOfMediaPrefersTheTwinThenTheSnapshot) {
    const QString gif = path("anim.gif");
    // The same call is repeated as siblings appear: first the clip itself, then anim.png, and
    // finally anim.hq.png, which wins although anim.png is still there.
    EXPECT_EQ(_thumb_source_for(gif), gif);
    ASSERT_TRUE(write_picture(path("anim.png"), 4, 4, Qt::red));
    EXPECT_EQ(_thumb_source_for(gif), path("anim.png"));
    ASSERT_TRUE(write_picture(path("anim.hq.png"), 4, 4, Qt::red));
    EXPECT_EQ(_thumb_source_for(gif), path("anim.hq.png"));
    EXPECT_EQ(_thumb_source_for(path("ANIM.GIF")), path("ANIM.GIF"));  // siblings by exact name
    // Still pictures keep their own path even when siblings exist.
    ASSERT_TRUE(write_picture(path("cover.hq.png"), 4, 4, Qt::red));
    EXPECT_EQ(_thumb_source_for(path("cover.jpg")), path("cover.jpg"));
    EXPECT_EQ(_thumb_source_for(QString()), QString());
}

TEST_F(Thumbs, CacheFilesAreNamedByTheKeyAndReusedWithoutChecks) {
    const QString src = path("cover.png");
    ASSERT_TRUE(write_picture(src, 100, 50, Qt::red));
    EXPECT_EQ(thumb_cache_key(src, 256),
              QStringLiteral("fit::") + src + QStringLiteral("::256::dpr"));
    // An empty path has a key of its own, with a fixed word in place of the path.
    EXPECT_EQ(thumb_cache_key(QString(), 96), QStringLiteral("fit::placeholder::96::dpr"));

    // No size is given, and the checks below show that the default is 256.
    const QIcon first = rounded_thumb(cache(), src);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(centre(first), QColor(Qt::red));
    const QString file = QDir(QString::fromStdString(cache().string()))
                             .filePath(expected_cache_name(thumb_cache_key(src, 256)));
    EXPECT_EQ(thumb_cache_file(cache(), src, 256), file);
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QImage(file).size(), QSize(256, 256));
    orvan::testing::save_artifact(QImage(file), QStringLiteral("rounded_thumb.png"));

    // The picture changes under the same path: the cached thumbnail stays.
    ASSERT_TRUE(write_picture(src, 100, 50, Qt::green));
    // The key holds path and size but nothing about the content, so the old red picture is still
    // found. The count of one shows that no second file was written.
    EXPECT_EQ(centre(rounded_thumb(cache(), src)), QColor(Qt::red));
    EXPECT_EQ(QDir(QString::fromStdString(cache().string())).entryList(QDir::Files).size(), 1);
    // Another size is another cache file.
    EXPECT_EQ(centre(rounded_thumb(cache(), src, 128)), QColor(Qt::green));
    // The 128 request missed the cache and read the source anew, which is why it came out green
    // while the 256 file stays red.
    EXPECT_EQ(QDir(QString::fromStdString(cache().string())).entryList(QDir::Files).size(), 2);
}

TEST_F(Thumbs, MissingOrBrokenSourcesGiveAnEmptyIconAndNoCacheFile) {
    EXPECT_TRUE(rounded_thumb(cache(), path("missing.png")).isNull());
    EXPECT_TRUE(rounded_thumb(cache(), QString()).isNull());
    // The file exists but cannot be decoded, unlike the missing one above; neither may leave a
    // cache file behind.
    ASSERT_TRUE(write_bytes(path("broken.jpg"), QByteArray(300, 'x')));
    EXPECT_TRUE(rounded_thumb(cache(), path("broken.jpg")).isNull());
    EXPECT_TRUE(QDir(QString::fromStdString(cache().string())).entryList(QDir::Files).isEmpty());

    // A damaged cache file is made again rather than shown broken.
    const QString src = path("ok.png");
    ASSERT_TRUE(write_picture(src, 10, 10, Qt::blue));
    // Plants garbage under the exact name the next call will look up. write_bytes makes no
    // folders, so the cache folder must exist by now.
    ASSERT_TRUE(write_bytes(thumb_cache_file(cache(), src, 256), QByteArray("not a png")));
    EXPECT_EQ(centre(rounded_thumb(cache(), src)), QColor(Qt::blue));
}

TEST_F(Thumbs, AGifWithASnapshotIsNeverDecoded) {
    const QString gif = path("anim.gif");
    // Only the signature is right, so decoding this file could not give a picture; the yellow
    // centre therefore proves that anim.png was used.
    ASSERT_TRUE(write_bytes(gif, QByteArray("GIF89a not really", 17)));
    ASSERT_TRUE(write_picture(path("anim.png"), 20, 20, Qt::yellow));
    const QIcon icon = rounded_thumb(cache(), gif, 64);
    EXPECT_EQ(centre(icon), QColor(Qt::yellow));
    // The key is built from the still source, so the clip and its snapshot share one cache file.
    EXPECT_EQ(thumb_cache_file(cache(), gif, 64), thumb_cache_file(cache(), path("anim.png"), 64));
}

TEST_F(Thumbs, MediaWithoutSnapshotGetsOne) {
    if (!orvan::testing::have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    orvan::testing::TestEnv env;
    for (const char* name : {"anim.gif", "clip.mp4"}) {
        const QString src = path(name);
        ASSERT_TRUE(orvan::testing::make_clip(src, 64, 64, 4)) << name;
        EXPECT_FALSE(rounded_thumb(cache(), src, 96).isNull()) << name;
        // The snapshot is a lasting side effect: asking for a thumbnail leaves a still file for
        // the clip.
        EXPECT_TRUE(QFile::exists(snapshot_path(src))) << name;
    }
}

TEST_F(Thumbs, WorkersGetImagesOffTheUiThread) {
    const QString src = path("cover.png");
    ASSERT_TRUE(write_picture(src, 30, 60, Qt::magenta));
    const bool ffmpeg = orvan::testing::have_ffmpeg();
    // Without ffmpeg anim.gif does not exist. The worker still asks for it, but the result is
    // checked only when the clip was made.
    if (ffmpeg) {
        ASSERT_TRUE(orvan::testing::make_clip(path("anim.gif"), 32, 32, 3));
    }
    QImage still, anim, video;
    // The worker asks for QImage because QPixmap and QIcon belong to the GUI thread. The captured
    // images need no lock, since they are read only after join.
    std::thread worker([&] {
        still = thumb_image(cache(), src, 80);
        anim = thumb_image(cache(), path("anim.gif"), 80);
        video = thumb_image(cache(), path("no-snapshot.mp4"), 80);
    });
    worker.join();
    EXPECT_EQ(still.size(), QSize(80, 80));
    // The 30 × 60 source fits as 40 × 80, covering columns 20 to 59, so the centre lies inside it.
    EXPECT_EQ(still.pixelColor(40, 40), QColor(Qt::magenta));
    EXPECT_TRUE(QFile::exists(thumb_cache_file(cache(), src, 80)));
    if (ffmpeg) {
        EXPECT_EQ(anim.size(), QSize(80, 80));
    }
    // no-snapshot.mp4 is never created, so the result is null with or without ffmpeg.
    EXPECT_TRUE(video.isNull());
}

}  // namespace
}  // namespace orvan::services
