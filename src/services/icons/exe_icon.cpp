/*
 * Finds the picture that stands for an executable, and finds the executable inside a command line.
 * For an icon, the pictures embedded in the file are tried first off Windows, and a Qt icon
 * provider is asked when they give nothing. One of the offered sizes is then chosen for the
 * screen, and its pixmap goes on to the rounding code. The command line parser is independent of
 * this and works on text alone, without looking at the disk.
 */
#include "services/icons/exe_icon.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QMap>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "core/utils/text.h"
#include "services/icons/pe_icons.h"
#include "services/icons/rounded.h"

namespace orvan::services {

namespace {

// The embedded icon of a Windows executable, one picture per size (the deepest colours win).
QIcon embedded_exe_icon(const QString& path) {
    struct Best {
        QImage image;
        int bits = -1;
    };
    QMap<QPair<int, int>, Best> by_size;
    // QMap iterates in key order, so this list keeps the sizes in the order the file first gave
    // them.
    QList<QPair<int, int>> order;
    for (const IconEntry& e : read_pe_icon_entries(path)) {
        QImage image = decode_icon_entry(e);
        if (image.isNull()) continue;
        const QPair<int, int> key{image.width(), image.height()};
        // A PNG entry ranks as 32 bits whatever its directory says. An 8-bit 32×32 is replaced by
        // a later 32-bit one, while on a tie the earlier picture stays.
        const int bits = is_png_data(e.data) ? 32 : e.bit_count;
        auto it = by_size.find(key);
        if (it == by_size.end()) {
            order.append(key);
            by_size.insert(key, Best{std::move(image), bits});
        } else if (bits > it->bits) {
            *it = Best{std::move(image), bits};
        }
    }
    QIcon icon;
    for (const auto& key : order) icon.addPixmap(QPixmap::fromImage(by_size.value(key).image));
    return icon;
}

}  // namespace

QSize choose_icon_size(const QList<QSize>& sizes, int effective) {
    if (sizes.isEmpty()) return QSize(effective, effective);
    auto area = [](const QSize& s) { return static_cast<qint64>(s.width()) * s.height(); };
    QList<QSize> sorted = sizes;
    // Largest first, so the first size that fits is the best one. From 256, 48 and 32 squares, 64
    // gives 48; 16 fits none and gives 256.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QSize& a, const QSize& b) { return area(a) > area(b); });
    for (const QSize& s : sorted)
        if (s.width() <= effective && s.height() <= effective) return s;
    return sorted.front();
}

QIcon _exe_file_icon(const QString& path, int size, const QAbstractFileIconProvider* provider) {
    if (path.isEmpty()) return {};
    try {
        QIcon icon;
#ifndef Q_OS_WIN
        icon = embedded_exe_icon(path);
#endif
        if (icon.isNull()) {
            const QAbstractFileIconProvider basic;
            icon = (provider ? provider : &basic)->icon(QFileInfo(path));
        }
        const int effective =
            static_cast<int>(std::floor(std::max(32, size) * device_pixel_ratio()));
        const QSize chosen =
            choose_icon_size(icon.availableSizes(QIcon::Normal, QIcon::Off), effective);
        // The chosen size is already in device pixels, so a ratio of 1.0 keeps Qt from scaling it
        // again.
        const QPixmap picture = icon.pixmap(chosen, 1.0);
        if (picture.isNull()) return icon;
        return rounded_icon_from_pixmap(picture, size);
    } catch (...) {
        return {};
    }
}

QString _extract_exe_from_command(const QString& command) {
    if (command.isEmpty()) return {};
    try {
        const QString s = QString::fromStdString(text::strip(command.toStdString()));
        if (s.startsWith(QLatin1Char('"'))) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
            // An empty pair of quotes (close is 1) or a missing closing quote (-1) falls through
            // to the rules below.
            if (close > 1) return s.mid(1, close - 1);
        }
        const qsizetype exe = s.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive);
        // The 4 is the length of ".exe"; spaces before it are kept, as in "C:\My Apps\a.exe -x".
        if (exe >= 0) return s.left(exe + 4);
        const std::vector<std::string> words = text::split_whitespace(s.toStdString());
        if (words.empty()) return {};
        return QString::fromStdString(words.front());
    } catch (...) {
        return {};
    }
}

}  // namespace orvan::services
