/*
 * Checks how a still picture gets an enhanced PNG twin beside it, scaled up to a minimum height
 * and sharpened. The rounding and size rules are tested first as plain arithmetic, then the same
 * numbers are expected from real files written to a temporary folder. Sources that cannot or need
 * not be enhanced must give no value, and for those that name a file the tests also look for a
 * twin left on disk. The quality settings are shared by the whole process, so the test that
 * changes them puts them back.
 */
#include "services/media/enhance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "services/media/media_files.h"
#include "qt_support/media_fixtures.h"

namespace orvan::services {
namespace {

using orvan::testing::write_bytes;
using orvan::testing::write_picture;

// Colour type and bit depth from a PNG header (IHDR).
std::pair<int, int> png_type_and_depth(const QString& path) {
    // A PNG starts with 8 signature bytes, then the IHDR chunk of 25 bytes, 33 in all. The bit
    // depth is byte 24 and the colour type byte 25. A shorter or unreadable file gives -1 for
    // both.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {-1, -1};
    const QByteArray head = f.read(33);
    if (head.size() < 33) return {-1, -1};
    return {static_cast<uint8_t>(head[25]), static_cast<uint8_t>(head[24])};
}

QSize image_size(const QString& path) {
    return QImageReader(path).size();
}

// Just below or above a half the nearer number wins, so 2.4999 gives 2 and 2.5001 gives 3.
// Negative halves also go to the even side.
TEST(Enhance, RoundsHalvesToTheEvenNeighbour) {
    const std::pair<double, long long> cases[] = {{0.5, 0},   {1.5, 2},    {2.5, 2},    {7.5, 8},
                                                  {12.5, 12}, {2.4999, 2}, {2.5001, 3}, {-0.5, 0},
                                                  {-1.5, -2}, {675.0, 675}};
    for (const auto& [v, want] : cases) EXPECT_EQ(round_half_even(v), want) << v;
}

TEST(Enhance, SizesScaleToTheMinimumHeightOnlyWhenBelowIt) {
    struct Case {
        long long w, h;
        int min;
        long long want_w, want_h;
    };
    // Both sides take the factor minimum / height: for 300x400 it is 900 / 400 = 2.25, so the
    // width becomes 675.
    const Case cases[] = {
        {300, 400, 900, 675, 900},      // ordinary upscale
        {1, 1, 900, 900, 900},          // factor 900
        {3, 2, 5, 8, 5},                // 7.5 rounds up to even 8
        {5, 2, 5, 12, 5},               // 12.5 rounds down to even 12
        {1600, 1200, 900, 1600, 1200},  // already tall enough: unchanged
        {10, 900, 900, 10, 900},        // exactly the minimum: unchanged
        {7, 0, 4, 28, 0},               // a zero height counts as 1 for the factor
    };
    for (const Case& c : cases) {
        const PixelSize s = enhanced_size(c.w, c.h, c.min);
        EXPECT_EQ(s.width, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.want_h) << c.w << "x" << c.h;
    }
}

TEST(Enhance, WritesAnUpscaledRgbaTwinBesideTheSource) {
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("cover.jpg"));
    ASSERT_TRUE(write_picture(jpg, 300, 400, QColor(200, 30, 30), "JPEG"));
    const auto twin = enhance_image_file(jpg);
    ASSERT_TRUE(twin.has_value());
    EXPECT_EQ(*twin, dir.filePath(QStringLiteral("cover.hq.png")));
    EXPECT_EQ(image_size(*twin), QSize(675, 900));
    // A JPEG has no alpha channel, yet the twin is written with one.
    EXPECT_EQ(png_type_and_depth(*twin), std::make_pair(6, 8));  // RGBA, 8 bits
    orvan::testing::save_artifact(QImage(*twin), QStringLiteral("enhanced_twin.png"));

    // Up and down rounding of the width at a small minimum height.
    const QString small = dir.filePath(QStringLiteral("small.png"));
    // The factor is 5 / 2 = 2.5, so width 5 gives 12.5 and then 12, and width 3 gives 7.5 and then
    // 8. The second call also shows that an existing twin is replaced.
    ASSERT_TRUE(write_picture(small, 5, 2, Qt::blue));
    EXPECT_EQ(image_size(enhance_image_file(small, 5, false).value()), QSize(12, 5));
    ASSERT_TRUE(write_picture(small, 3, 2, Qt::blue));
    EXPECT_EQ(image_size(enhance_image_file(small, 5, false).value()), QSize(8, 5));

    const QString dot = dir.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(write_picture(dot, 1, 1, Qt::green));
    EXPECT_EQ(image_size(enhance_image_file(dot).value()), QSize(900, 900));
}

TEST(Enhance, TallPicturesAreOnlySharpenedAndUnchangedOnesGetNoTwin) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("tall.png"));
    // With 1200 rows the picture is above the minimum of 900, so sharpening is the one change
    // left. The edge between white and grey 60 lies at x = 20.
    QImage img(40, 1200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 20; x < 40; ++x) img.setPixelColor(x, y, QColor(60, 60, 60));
    ASSERT_TRUE(img.save(png));

    const auto twin = enhance_image_file(png);
    ASSERT_TRUE(twin.has_value());
    const QImage out(*twin);
    EXPECT_EQ(out.size(), QSize(40, 1200));
    // The unsharp mask deepens the edge: the dark side next to it gets darker.
    EXPECT_LT(qGray(out.pixel(20, 600)), 60);

    // The first twin has to go, or the last check could not show that the second call wrote
    // nothing.
    QFile::remove(*twin);
    EXPECT_FALSE(enhance_image_file(png, 900, false).has_value());
    EXPECT_FALSE(QFile::exists(*twin));
}

TEST(Enhance, TwinOfATwinAndMediaSources) {
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("cover.png"));
    ASSERT_TRUE(write_picture(src, 20, 20, Qt::red));
    const auto twin = enhance_image_file(src);
    ASSERT_TRUE(twin);
    // The first twin is already 900 high and plain red, so sharpening has nothing to alter, yet a
    // second twin is expected: the step being due counts, not a change in the pixels.
    const auto twin2 = enhance_image_file(*twin);
    ASSERT_TRUE(twin2);
    EXPECT_EQ(*twin2, dir.filePath(QStringLiteral("cover.hq.hq.png")));

    // Animated pictures and videos are never enhanced, whatever they hold.
    for (const char* name : {"still.webp", "still.gif", "still.mp4", "still.WEBM"}) {
        const QString p = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::copy(src, p));
        EXPECT_FALSE(enhance_image_file(p).has_value()) << name;
        EXPECT_FALSE(QFile::exists(enhanced_twin_path(p))) << name;
    }
}

TEST(Enhance, BrokenHostileAndOversizedFilesGiveNoTwin) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray truncated_png;
    {
        const QString tmp = dir.filePath(QStringLiteral("tmp.png"));
        ASSERT_TRUE(write_picture(tmp, 64, 64, Qt::red));
        QFile f(tmp);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // 40 bytes keep the whole IHDR chunk but no pixel data: the size can still be read, while
        // decoding must fail.
        truncated_png = f.readAll().left(40);
    }
    // The names promise pictures and the contents do not. The icon bytes need an explicit length
    // because a plain literal would end at its first zero; they announce 65535 entries and hold
    // none.
    const Case cases[] = {
        {"garbage.png", QByteArray(512, '\x5a')},
        {"empty.jpg", QByteArray()},
        {"truncated.png", truncated_png},
        // Formats the image library would run as drawings or scripts are never opened.
        {"drawing.png", QByteArray("push graphic-context\nviewbox 0 0 10 10\nimage over 0,0 0,0 "
                                   "'/etc/passwd'\npop graphic-context\n")},
        {"vector.jpg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                  "height=\"10\"/>")},
        {"text.ico", QByteArray("\0\0\1\0\xff\xff", 6)},
    };
    for (const Case& c : cases) {
        const QString p = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(write_bytes(p, c.bytes));
        EXPECT_FALSE(enhance_image_file(p).has_value()) << c.name;
        EXPECT_FALSE(QFile::exists(enhanced_twin_path(p))) << c.name;
    }
    EXPECT_FALSE(enhance_image_file(dir.filePath(QStringLiteral("missing.png"))).has_value());
    EXPECT_FALSE(enhance_image_file(QString()).has_value());

    // A strip one pixel high would become millions of pixels wide: refused, nothing written.
    const QString strip = dir.filePath(QStringLiteral("strip.png"));
    // The factor would be 900, giving a picture 18,000,000 pixels wide.
    ASSERT_TRUE(write_picture(strip, 20000, 1, Qt::gray));
    EXPECT_FALSE(enhance_image_file(strip).has_value());
    EXPECT_FALSE(QFile::exists(enhanced_twin_path(strip)));
}

TEST(Enhance, IconFilesAreEnhancedFromTheirLargestPicture) {
    QTemporaryDir dir;
    const QString ico = dir.filePath(QStringLiteral("game.ico"));
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(Qt::yellow);
    ASSERT_TRUE(img.save(ico, "ICO"));
    // 48 pixels against a minimum of 96 give a factor of 2.
    const auto twin = enhance_image_file(ico, 96, false);
    ASSERT_TRUE(twin);
    EXPECT_EQ(image_size(*twin), QSize(96, 96));
}

TEST(Enhance, MediaQualitySettingsChangeOnlyWhatIsGiven) {
    // Kept for the restore at the end. The checks in between are EXPECT and not ASSERT, so the
    // restore runs even when one of them fails.
    const MediaQuality before = media_quality();
    EXPECT_EQ(before.min_upscale_height, 900);
    EXPECT_TRUE(before.sharpen);
    set_media_quality(1024);
    EXPECT_EQ(media_quality().min_upscale_height, 1024);
    EXPECT_TRUE(media_quality().sharpen);
    set_media_quality(std::nullopt, false);
    EXPECT_EQ(media_quality().min_upscale_height, 1024);
    EXPECT_FALSE(media_quality().sharpen);
    set_media_quality(before.min_upscale_height, before.sharpen);
    EXPECT_EQ(media_quality().min_upscale_height, 900);
}

}  // namespace
}  // namespace orvan::services
