/*
 * Checks by single pixels how pictures are fitted onto a square canvas with rounded corners, and
 * how the folder icon is drawn. Sources of one flat colour make each probe clear: the colour means
 * picture, zero alpha means a clipped corner or an empty band. The folder test also pins the text
 * of the media file filter.
 */
#include "services/icons/rounded.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include "services/icons/folder_icon.h"
#include "qt_support/media_fixtures.h"

namespace orvan::services {
namespace {

// Returns a null image unless the icon holds exactly one size, so an unexpected extra pixmap fails
// the size checks of the callers.
QImage only_image(const QIcon& icon) {
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.size() != 1) return {};
    return icon.pixmap(sizes.front(), 1.0).toImage();
}

TEST(Rounded, SmallSizesStillGiveA64PixelCanvasWithRoundedCorners) {
    QPixmap red(10, 10);
    red.fill(Qt::red);
    // The requested 20 is raised to 64, and the 10-pixel source is scaled up to fill it.
    const QImage img = only_image(rounded_icon_from_pixmap(red, 20));
    ASSERT_EQ(img.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);  // clipped corner
    EXPECT_EQ(qAlpha(img.pixel(63, 63)), 0);
    EXPECT_EQ(img.pixelColor(32, 32), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(32, 0), QColor(Qt::red));  // the edge between corners is kept
    // Null input gives a null result, not an empty canvas.
    EXPECT_TRUE(rounded_icon_from_pixmap(QPixmap(), 64).isNull());
    EXPECT_TRUE(rounded_image(QImage(), 64).isNull());
}

TEST(Rounded, WidePicturesAreCentredWithTransparentBands) {
    QImage wide(300, 100, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    const QImage img = rounded_image(wide, 128);
    ASSERT_EQ(img.size(), QSize(128, 128));
    // Scaled to 128 × 42 (Qt truncates 42.67), drawn from row (128 - 42) / 2 = 43.
    EXPECT_EQ(qAlpha(img.pixel(64, 20)), 0);
    EXPECT_EQ(qAlpha(img.pixel(64, 110)), 0);
    EXPECT_EQ(img.pixelColor(64, 64), QColor(Qt::blue));
    // The rounding belongs to the canvas, not to the picture, so at half height the blue reaches
    // almost to both sides.
    EXPECT_EQ(img.pixelColor(1, 64), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(126, 64), QColor(Qt::blue));
    // These four probes pin the band exactly: 42 rows from 43 to 84, with rows 42 and 85 still
    // transparent.
    EXPECT_EQ(qAlpha(img.pixel(64, 42)), 0);
    EXPECT_EQ(qAlpha(img.pixel(64, 43)), 255);
    EXPECT_EQ(qAlpha(img.pixel(64, 84)), 255);
    EXPECT_EQ(qAlpha(img.pixel(64, 85)), 0);
    orvan::testing::save_artifact(img, QStringLiteral("rounded_wide.png"));
}

TEST(FolderIcon, DrawingAndFilter) {
    const QImage img = folder_icon_image();
    ASSERT_EQ(img.size(), QSize(170, 170));
    EXPECT_EQ(qAlpha(img.pixel(5, 5)), 0);  // transparent background
    // Inside the body: the translucent dark green fill (premultiplied on the canvas).
    const QColor body = img.pixelColor(85, 100);
    EXPECT_EQ(body.alpha(), 180);
    EXPECT_EQ(body.red(), 0);
    // With alpha 180, premultiplied storage rounds each channel, so reading the colour back may be
    // off by one.
    EXPECT_NEAR(body.green(), 28, 1);
    EXPECT_NEAR(body.blue(), 22, 1);
    // The outline in the accent colour at the body's left edge.
    const QColor edge = img.pixelColor(static_cast<int>(0.08 * 170), 100);
    EXPECT_GT(edge.green(), 150);
    // The folder icon has the same 64-pixel minimum: 10 is raised.
    EXPECT_EQ(only_image(_folder_qicon(10)).size(), QSize(64, 64));
    orvan::testing::save_artifact(img, QStringLiteral("folder_icon.png"));

    EXPECT_EQ(media_file_filter(),
              QString::fromUtf8("Médias (*.png *.jpg *.jpeg *.webp *.gif *.ico *.mp4 *.webm);;"
                                "Images (*.png *.jpg *.jpeg *.webp *.gif *.ico);;"
                                "Vidéos (*.mp4 *.webm);;Tous (*.*)"));
}

}  // namespace
}  // namespace orvan::services
