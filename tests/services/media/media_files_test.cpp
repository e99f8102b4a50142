/*
 * Pins the naming rules for suffixes, enhanced twins, snapshots and media kinds with tables of
 * example paths, for which no file is created.
 */
#include "services/media/media_files.h"

#include <gtest/gtest.h>

namespace orvan::services {
namespace {

TEST(MediaFiles, SuffixRulesFollowTheLastDotOfTheName) {
    struct Case {
        const char* path;
        const char* suffix;
        const char* twin;
        const char* snapshot;
    };
    // A dot in a folder name, at the start of the name or at its end begins no suffix. The new
    // ending is then added to the whole name, so "trailing." keeps its dot and becomes
    // "trailing..hq.png".
    const Case cases[] = {
        {"/p/cover.jpg", ".jpg", "/p/cover.hq.png", "/p/cover.png"},
        {"/p/cover.hq.png", ".png", "/p/cover.hq.hq.png", "/p/cover.hq.png"},
        {"/p/clip.MP4", ".MP4", "/p/clip.hq.png", "/p/clip.png"},
        {"/p.d/noext", "", "/p.d/noext.hq.png", "/p.d/noext.png"},
        {"/p/.hidden", "", "/p/.hidden.hq.png", "/p/.hidden.png"},
        {"/p/trailing.", "", "/p/trailing..hq.png", "/p/trailing..png"},
        {"rel/a.b.webm", ".webm", "rel/a.b.hq.png", "rel/a.b.png"},
    };
    for (const Case& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(file_suffix(p), QString::fromUtf8(c.suffix)) << c.path;
        EXPECT_EQ(enhanced_twin_path(p), QString::fromUtf8(c.twin)) << c.path;
        EXPECT_EQ(snapshot_path(p), QString::fromUtf8(c.snapshot)) << c.path;
    }
}

TEST(MediaFiles, MediaKindsCompareSuffixesInLowerCase) {
    for (const char* p : {"a.mp4", "a.WEBM", "a.Gif", "a.webp"})
        EXPECT_TRUE(is_media_path(QString::fromUtf8(p))) << p;
    // The kind comes from the suffix and not from the text: "mp4" and ".gif" have no suffix, and
    // "a.gif.txt" ends in another one.
    for (const char* p : {"a.png", "a.jpg", "mp4", ".gif", "a.gif.txt", ""})
        EXPECT_FALSE(is_media_path(QString::fromUtf8(p))) << p;
    EXPECT_TRUE(is_video_path(QStringLiteral("x.MP4")));
    EXPECT_FALSE(is_video_path(QStringLiteral("x.gif")));
    EXPECT_TRUE(is_animated_picture_path(QStringLiteral("x.WebP")));
}

}  // namespace
}  // namespace orvan::services
