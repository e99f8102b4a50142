#include "services/media/media_files.h"

#include <algorithm>

namespace orvan::services {

namespace {

// Index of the file name's first character inside the path.
qsizetype name_start(const QString& path) {
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    slash = std::max(slash, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return slash + 1;
}

// Index of the suffix's dot, or -1 when the name has no suffix.
qsizetype suffix_dot(const QString& path) {
    const qsizetype start = name_start(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= start || dot == path.size() - 1) return -1;
    return dot;
}

}  // namespace

QString file_suffix(const QString& path) {
    const qsizetype dot = suffix_dot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString with_suffix(const QString& path, const QString& suffix) {
    const qsizetype dot = suffix_dot(path);
    return (dot < 0 ? path : path.left(dot)) + suffix;
}

bool is_animated_picture_path(const QString& path) {
    const QString s = file_suffix(path).toLower();
    return s == QStringLiteral(".gif") || s == QStringLiteral(".webp");
}

bool is_video_path(const QString& path) {
    const QString s = file_suffix(path).toLower();
    return s == QStringLiteral(".mp4") || s == QStringLiteral(".webm");
}

bool is_media_path(const QString& path) {
    return is_animated_picture_path(path) || is_video_path(path);
}

QString enhanced_twin_path(const QString& path) {
    return with_suffix(path, QStringLiteral(".hq.png"));
}

QString snapshot_path(const QString& path) {
    return with_suffix(path, QStringLiteral(".png"));
}

QString to_qpath(const std::filesystem::path& p) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(p.native());
#else
    return QString::fromUtf8(p.native());
#endif
}

std::filesystem::path from_qpath(const QString& p) {
#ifdef Q_OS_WIN
    return std::filesystem::path(p.toStdWString());
#else
    return std::filesystem::path(p.toStdString());
#endif
}

}  // namespace orvan::services
