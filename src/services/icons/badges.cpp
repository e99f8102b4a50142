#include "services/icons/badges.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>

namespace orvan::services {

namespace {

struct BadgeRow {
    const char* platform;
    const char* color;
    char character;
};

constexpr std::array<BadgeRow, 10> kBadges{{
    {"Steam", "#66c0f4", 'S'},
    {"Epic", "#2b2b2b", 'E'},
    {"GOG", "#6b39bd", 'G'},
    {"Ubisoft", "#4bb4ff", 'U'},
    {"Battle.net", "#009ae4", 'B'},
    {"Windows", "#00a4ef", 'W'},
    {"Rockstar", "#C93A2A", 'R'},
    {"Xbox", "#107C10", 'X'},
    {"Folder", "#00F5A0", 'F'},
    {"Custom", "#00F5A0", 'C'},
}};

}  // namespace

BadgeStyle badge_style_for(const QString& platform) {
    const QString name = platform.trimmed();
    for (const BadgeRow& row : kBadges) {
        if (name == QLatin1String(row.platform))
            return {QColor(QLatin1String(row.color)), QString(QLatin1Char(row.character))};
    }
    return {QColor(QStringLiteral("#3a3a3a")), QStringLiteral("\u2022")};
}

QImage platform_badge_image(const QString& platform, int size) {
    const BadgeStyle style = badge_style_for(platform);
    const int side = std::max(BADGE_MIN_SIDE, size);
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(style.color);
    const double radius = 0.18 * side;
    p.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    QFont font;
    font.setBold(true);
    font.setPointSize(std::max(1, static_cast<int>(0.45 * side)));
    p.setFont(font);
    p.setPen(QColor(QStringLiteral("#FFFFFF")));
    p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, style.character);
    p.end();
    return canvas;
}

QIcon _platform_badge_icon(const QString& platform, int size) {
    try {
        const QImage image = platform_badge_image(platform, size);
        if (image.isNull()) return {};
        return QIcon(QPixmap::fromImage(image));
    } catch (...) {
        return {};
    }
}

}  // namespace orvan::services
