/*
 * Checks the badge drawn for a game platform: first the colour and character looked up from its
 * name, then the pixels of the rendered image, then the size limits. The table drives the lookup
 * and the drawing together, so a new platform needs just one more row. Each rendered badge is also
 * saved for viewing.
 */
#include "services/icons/badges.h"

#include <gtest/gtest.h>

#include "qt_support/media_fixtures.h"

namespace orvan::services {
namespace {

TEST(Badges, EachPlatformHasItsColourAndCharacter) {
    struct Case {
        const char* platform;
        const char* color;
        const char* character;
    };
    // The name is trimmed but otherwise matched exactly: "  Steam \t" is found, while "steam" and
    // "Steam Web" get the grey fallback with a bullet, as does an empty name.
    const Case cases[] = {
        {"Steam", "#66c0f4", "S"},        {"Epic", "#2b2b2b", "E"},
        {"GOG", "#6b39bd", "G"},          {"Ubisoft", "#4bb4ff", "U"},
        {"Battle.net", "#009ae4", "B"},   {"Windows", "#00a4ef", "W"},
        {"Rockstar", "#c93a2a", "R"},     {"Xbox", "#107c10", "X"},
        {"Folder", "#00f5a0", "F"},       {"Custom", "#00f5a0", "C"},
        {"  Steam \t", "#66c0f4", "S"},   {"Steam Web", "#3a3a3a", "•"},
        {"Steam Recent", "#3a3a3a", "•"}, {"Origin/EA", "#3a3a3a", "•"},
        {"steam", "#3a3a3a", "•"},        {"", "#3a3a3a", "•"},
    };
    for (const Case& c : cases) {
        const QString platform = QString::fromUtf8(c.platform);
        const BadgeStyle style = badge_style_for(platform);
        EXPECT_EQ(style.color.name(), QString::fromUtf8(c.color)) << c.platform;
        EXPECT_EQ(style.character, QString::fromUtf8(c.character)) << c.platform;

        const QImage img = platform_badge_image(platform, 64);
        ASSERT_EQ(img.size(), QSize(64, 64));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << c.platform;  // rounded corner
        // Top middle: between the rounded corners and above the block searched for the character,
        // so this is plain background.
        EXPECT_EQ(img.pixelColor(32, 3).name(), QString::fromUtf8(c.color)) << c.platform;
        // The white character sits in the middle.
        bool white = false;
        // Looks for one pure white pixel in the central 32 × 32 block; smoothed edges of the glyph
        // are blends and do not count.
        for (int y = 16; y < 48 && !white; ++y)
            for (int x = 16; x < 48 && !white; ++x)
                white = img.pixelColor(x, y) == QColor(Qt::white);
        EXPECT_TRUE(white) << c.platform;
        const QString name =
            platform.trimmed().isEmpty() ? QStringLiteral("empty") : platform.trimmed();
        // A slash would be read as a subfolder, so "Origin/EA" is saved as badge_Origin_EA.png.
        // The padded Steam row trims to the same name as the plain one and overwrites its picture.
        orvan::testing::save_artifact(img, QStringLiteral("badge_") +
                                               QString(name)
                                                   .replace(QLatin1Char('/'), QLatin1Char('_'))
                                                   .replace(QLatin1Char(' '), QLatin1Char('_')) +
                                               QStringLiteral(".png"));
    }
}

TEST(Badges, NeverSmallerThan32Pixels) {
    // A request for 8 is raised to 32, while 100 is kept as asked.
    EXPECT_EQ(platform_badge_image(QStringLiteral("GOG"), 8).size(), QSize(32, 32));
    EXPECT_EQ(platform_badge_image(QStringLiteral("GOG"), 100).size(), QSize(100, 100));
    const QIcon icon = _platform_badge_icon(QStringLiteral("Xbox"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(64, 64)});
}

}  // namespace
}  // namespace orvan::services
