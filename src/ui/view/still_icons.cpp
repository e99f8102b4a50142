#include "ui/view/still_icons.h"

#include <QDateTime>
#include <QFileInfo>

#include "services/icons/badges.h"
#include "services/icons/folder_icon.h"
#include "services/icons/thumbs.h"

namespace orvan::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The bytes of the pixels an icon holds.
qint64 icon_bytes(const QIcon& icon) {
    qint64 bytes = 0;
    for (const QSize& s : icon.availableSizes()) bytes += qint64{s.width()} * s.height() * 4;
    return bytes;
}

}  // namespace

StillIcons::StillIcons(std::filesystem::path cache_dir, qint64 max_thumb_bytes)
    : m_cache_dir(std::move(cache_dir)), m_max_thumb_bytes(max_thumb_bytes) {}

QIcon StillIcons::still_icon(const library::GameRecord& g, int size) {
    const auto icon = g.icon();
    if (icon && !icon->empty()) {
        const QString src = qs(*icon);
        // A picture changed in place has another time: it is made again.
        const QFileInfo info(src);
        const QString key = QString::number(size) + QLatin1Char('|') +
                            QString::number(info.lastModified().toMSecsSinceEpoch()) +
                            QLatin1Char('|') + src;
        if (const auto it = m_thumbs.constFind(key); it != m_thumbs.constEnd()) return *it;
        QIcon made = services::rounded_thumb(m_cache_dir, src, size);
        if (made.isNull()) return made;  // tried again next time: the file may come
        const qint64 bytes = icon_bytes(made);
        if (m_thumb_bytes + bytes > m_max_thumb_bytes) {
            m_thumbs.clear();
            m_thumb_bytes = 0;
        }
        m_thumbs.insert(key, made);
        m_thumb_bytes += bytes;
        return made;
    }
    const bool folder = g.is_folder();
    const std::string p = g.platform();
    const QString platform = p.empty() ? QStringLiteral("Custom") : qs(p);
    const QString key = QString::number(size) +
                        (folder ? QStringLiteral("/folder") : QStringLiteral("/badge/") + platform);
    if (const auto it = m_drawn.constFind(key); it != m_drawn.constEnd()) return *it;
    QIcon made =
        folder ? services::_folder_qicon(size) : services::_platform_badge_icon(platform, size);
    if (m_drawn.size() >= kMaxDrawn) m_drawn.clear();
    if (!made.isNull()) m_drawn.insert(key, made);
    return made;
}

}  // namespace orvan::ui
