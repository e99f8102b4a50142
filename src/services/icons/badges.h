#pragma once
// Coloured letter badges shown for entries without a picture, one colour and character per
// platform name (exact match after trimming; anything else gets a grey bullet).

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace orvan::services {

inline constexpr int BADGE_MIN_SIDE = 32;
inline constexpr int BADGE_DEFAULT_SIZE = 64;

struct BadgeStyle {
    QColor color;
    QString character;
};

// The colour and character for a platform name. Any thread.
BadgeStyle badge_style_for(const QString& platform);

// The badge painted into an image (side max(32, size)). Any thread.
QImage platform_badge_image(const QString& platform, int size = BADGE_DEFAULT_SIZE);

// The badge as an icon; an empty icon on failure. UI thread.
QIcon _platform_badge_icon(const QString& platform, int size = BADGE_DEFAULT_SIZE);

}  // namespace orvan::services
