#pragma once
// The still icons of the grid's items, kept while the window lives: a filter pass rebuilds the
// grid's items, and drawing a badge or decoding a thumbnail for each of them again made every
// keystroke in the search field cost tens of milliseconds. UI thread.

#include <QHash>
#include <QIcon>
#include <QString>
#include <filesystem>

#include "core/library/game_record.h"

namespace orvan::ui {

class StillIcons {
public:
    // Pictures are kept up to about `max_thumb_bytes` of pixels (all dropped when full).
    explicit StillIcons(std::filesystem::path cache_dir, qint64 max_thumb_bytes = kMaxThumbBytes);

    // The entry's picture as a rounded thumbnail, or the folder icon, or its platform's badge,
    // at `size` pixels.
    QIcon still_icon(const library::GameRecord& g, int size);

    // The bytes of pixels of the pictures kept now.
    qint64 held_bytes() const { return m_thumb_bytes; }

    static constexpr qint64 kMaxThumbBytes = qint64{96} << 20;
    static constexpr qsizetype kMaxDrawn = 64;  // folder icons and badges kept at once

private:
    std::filesystem::path m_cache_dir;
    qint64 m_max_thumb_bytes;
    QHash<QString, QIcon> m_thumbs;  // by size, the picture's path and its modification time
    qint64 m_thumb_bytes = 0;
    QHash<QString, QIcon> m_drawn;  // folder icons and badges, by size and platform
};

}  // namespace orvan::ui
