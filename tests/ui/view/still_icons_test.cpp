// The grid's still icons: made once, made again when the picture changes, held within a budget.
#include "ui/view/still_icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/icons/thumbs.h"

#include "core/library/game_record.h"
#include "support/test_env.h"

using namespace orvan;

namespace {

library::GamePtr with_icon(const std::string& id, const std::filesystem::path& picture) {
    return library::make_record(
        {.id = id, .name = id, .platform = "Steam", .command = "x", .icon = picture.string()});
}

void write_picture(const std::filesystem::path& p, const QColor& c) {
    QImage img(128, 128, QImage::Format_ARGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(QString::fromStdString(p.string())));
}

}  // namespace

TEST(StillIcons, MadeOnceAndAgainWhenThePictureChanges) {
    orvan::testing::TestEnv env;
    const auto pic = env.root() / "a.png";
    write_picture(pic, Qt::red);
    ui::StillIcons icons(env.root() / "cache");
    const auto g = with_icon("a", pic);
    const QIcon first = icons.still_icon(*g, 64);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(icons.still_icon(*g, 64).cacheKey(), first.cacheKey());  // not decoded again
    EXPECT_NE(icons.still_icon(*g, 96).cacheKey(), first.cacheKey());  // another size

    write_picture(pic, Qt::blue);
    std::filesystem::last_write_time(
        pic, std::filesystem::last_write_time(pic) + std::chrono::seconds(5));
    EXPECT_NE(icons.still_icon(*g, 64).cacheKey(), first.cacheKey());

    // Badges and the folder icon: one a size and platform.
    const auto steam1 =
        library::make_record({.id = "s1", .name = "s1", .platform = "Steam", .command = "x"});
    const auto steam2 =
        library::make_record({.id = "s2", .name = "s2", .platform = "Steam", .command = "x"});
    const auto epic =
        library::make_record({.id = "e", .name = "e", .platform = "Epic", .command = "x"});
    EXPECT_EQ(icons.still_icon(*steam1, 64).cacheKey(), icons.still_icon(*steam2, 64).cacheKey());
    EXPECT_NE(icons.still_icon(*steam1, 64).cacheKey(), icons.still_icon(*epic, 64).cacheKey());
}

TEST(StillIcons, PixelsAreDecodedWhenDrawnHeldWithinTheirBudgetAndMissingOnesTriedAgain) {
    orvan::testing::TestEnv env;
    const qint64 budget = 5 * 64 * 64 * 4;  // about five 64-pixel pictures
    ui::StillIcons icons(env.root() / "cache", budget);
    std::vector<QIcon> made;
    for (int i = 0; i < 12; ++i) {
        const auto pic = env.root() / ("p" + std::to_string(i) + ".png");
        write_picture(pic, QColor::fromHsv(i * 30, 200, 200));
        made.push_back(icons.still_icon(*with_icon("p" + std::to_string(i), pic), 64));
        ASSERT_FALSE(made.back().isNull());
    }
    EXPECT_EQ(icons.held_bytes(), 0);  // nothing decoded before it is drawn
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 12; ++i) {
            // Each icon draws its own picture, decoded again once the budget dropped it.
            const QImage drawn = made[static_cast<size_t>(i)].pixmap(QSize(64, 64)).toImage();
            ASSERT_FALSE(drawn.isNull());
            EXPECT_NEAR(drawn.pixelColor(32, 32).hue(), i * 30, 4) << i;
            EXPECT_LE(icons.held_bytes(), budget);
            EXPECT_GT(icons.held_bytes(), 0);
        }
    // A smaller size asked by the view is kept in the same budget.
    EXPECT_EQ(made[0].pixmap(QSize(32, 32)).size(), QSize(32, 32));
    EXPECT_LE(icons.held_bytes(), budget);

    const auto later = env.root() / "later.png";
    const auto g = with_icon("later", later);
    EXPECT_TRUE(icons.still_icon(*g, 64).isNull());  // not there yet
    write_picture(later, Qt::green);
    EXPECT_FALSE(icons.still_icon(*g, 64).isNull());

    // A file that is there but cannot be read draws nothing, and is not read at every paint.
    const auto broken = env.root() / "broken.png";
    std::FILE* f = std::fopen(broken.string().c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a picture", f);
    std::fclose(f);
    const QIcon bad = icons.still_icon(*with_icon("broken", broken), 64);
    EXPECT_TRUE(bad.pixmap(QSize(64, 64)).isNull());
    EXPECT_TRUE(bad.pixmap(QSize(64, 64)).isNull());
}

namespace {

// A PNG of one colour, written by hand: Qt's writer would load the image plug-ins.
QByteArray solid_png(int side, QRgb colour) {
    const auto be32 = [](QByteArray& b, quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8) b.append(static_cast<char>((v >> shift) & 0xFF));
    };
    const auto crc = [](const QByteArray& d) {
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : d) {
            c ^= static_cast<unsigned char>(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    const auto chunk = [&](QByteArray& out, const char* type, const QByteArray& data) {
        be32(out, static_cast<quint32>(data.size()));
        const QByteArray typed = QByteArray(type, 4) + data;
        out += typed;
        be32(out, crc(typed));
    };
    QByteArray header;
    be32(header, static_cast<quint32>(side));
    be32(header, static_cast<quint32>(side));
    header.append("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    QByteArray rows;
    for (int y = 0; y < side; ++y) {
        rows.append('\0');
        for (int x = 0; x < side; ++x)
            rows.append(static_cast<char>(qRed(colour))).append(static_cast<char>(qGreen(colour))).append(static_cast<char>(qBlue(colour)));
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", qCompress(rows).mid(4));  // the zlib stream, without Qt's length in front
    chunk(png, "IEND", {});
    return png;
}

bool image_plugin_loaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/imageformats/") != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(StillIcons, ACachedThumbnailIsReadWithoutLoadingTheImagePlugIns) {
    // Left to find the format, Qt asks every image plug-in (WebP, TIFF, SVG…) first and loads
    // them all with their libraries: the first cached icon drawn at each start did so.
    if (image_plugin_loaded()) GTEST_SKIP() << "an earlier test of this process loaded them";
    orvan::testing::TestEnv env;
    const auto pic = env.root() / "a.png";
    const QByteArray png = solid_png(64, qRgb(10, 200, 30));
    std::ofstream(pic, std::ios::binary).write(png.constData(), png.size());
    const auto cache = env.root() / "cache";
    std::filesystem::create_directories(cache);
    const QString thumb = services::thumb_cache_file(cache, QString::fromStdString(pic.string()), 64);
    std::ofstream(thumb.toStdString(), std::ios::binary).write(png.constData(), png.size());
    const QImage img = services::thumb_image(cache, QString::fromStdString(pic.string()), 64);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(QColor(img.pixel(32, 32)), QColor(10, 200, 30));
    EXPECT_FALSE(image_plugin_loaded());
}
