/*
 * Produces rounded thumbnails and keeps them on disk. Both entry points take the same path: swap
 * the source for a still twin, derive the cache file name, return the cached picture if it loads,
 * and otherwise round the source and save the result. They differ in how they get a still from
 * moving media: one extracts the first frame of an animation and gives up on videos, the other
 * asks for a snapshot. The cache folder is their shared state, so equal sources and pixel sizes
 * meet in the same file.
 */
#include "services/icons/thumbs.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <cmath>

#include "core/utils/text.h"
#include "services/icons/rounded.h"
#include "services/media/media_files.h"
#include "services/media/snapshot.h"

namespace orvan::services {

namespace {

QImage load_picture(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    return reader.read();
}

// A thumbnail of the cache, always written as PNG by us: read by Qt's own PNG reader. Left to
// find the format itself, Qt first asks every image plug-in whether it reads "png", loading
// all of them and their libraries (WebP, TIFF, MNG, SVG…) at the first cached icon drawn.
QImage load_cached_thumb(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QImageReader reader(path, "png");
    // Without this Qt may still probe the content for another format, despite the one given.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The rounded picture of a still source, also saved at effective × effective under the
// cache name (a failed save is ignored); false when the source cannot be read.
bool make_and_cache(const QString& cache_file, const QString& source, int effective,
                    QImage& rounded, QImage& sized) {
    const QImage picture = load_picture(source);
    if (picture.isNull()) return false;
    rounded = rounded_image(picture, effective);
    if (rounded.isNull()) return false;
    // Rounding never goes below a side of 64. An effective size of 48 gives a 64-pixel picture,
    // scaled down to 48 for the cache; from 64 up the picture is used as it is.
    sized =
        rounded.width() == effective
            ? rounded
            : rounded.scaled(effective, effective, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    save_png_whole(sized, cache_file);
    return true;
}

QString prepare_cache(const std::filesystem::path& cache_dir, const QString& src, int effective) {
    const QString file = thumb_cache_file(cache_dir, src, effective);
    // The folder has to exist before the thumbnail is saved; when it is already there this changes
    // nothing.
    QDir().mkpath(to_qpath(cache_dir));
    return file;
}

}  // namespace

QString _thumb_source_for(const QString& path) {
    if (path.isEmpty() || !is_media_path(path)) return path;
    // The ".hq.png" twin is looked for first, so it wins when both stills exist.
    const QString hq = with_suffix(path, QStringLiteral(".hq.png"));
    if (QFileInfo::exists(hq)) return hq;
    const QString png = with_suffix(path, QStringLiteral(".png"));
    if (QFileInfo::exists(png)) return png;
    return path;
}

QString thumb_cache_key(const QString& still_source, int effective_size) {
    const QString source = still_source.isEmpty() ? QStringLiteral("placeholder") : still_source;
    // The ending is fixed text, not the ratio itself, which counts only through the size: 256 at a
    // ratio of 1.5 is keyed as 384.
    return QStringLiteral("fit::") + source + QStringLiteral("::") +
           QString::number(effective_size) + QStringLiteral("::dpr");
}

QString thumb_cache_file(const std::filesystem::path& cache_dir, const QString& src,
                         int effective_size) {
    // The key uses the substituted source, so a video with a still twin is cached under the twin's
    // name, and a twin that appears later leads to a new cache file.
    const QByteArray key = thumb_cache_key(_thumb_source_for(src), effective_size).toUtf8();
    const std::string digest = text::sha1_hex(std::string_view(key.constData(), key.size()));
    return QDir(to_qpath(cache_dir))
        .filePath(QString::fromStdString(digest) + QStringLiteral(".png"));
}

QImage thumb_image(const std::filesystem::path& cache_dir, const QString& src, int effective_size) {
    try {
        QString source = _thumb_source_for(src);
        const QString file = prepare_cache(cache_dir, src, effective_size);
        QImage cached = load_cached_thumb(file);
        // A damaged cache file loads as a null image, so it is made again under the same name.
        if (!cached.isNull()) return cached;
        if (!source.isEmpty() && is_animated_picture_path(source)) {
            const QImage frame = first_frame_of_animation(source);
            if (frame.isNull()) return {};
            const QString snap = snapshot_path(source);
            // The next step reads its source from a path, so the frame must be on disk before it
            // can stand in for the animation.
            if (save_png_whole(frame, snap))
                source = snap;
            else
                return {};
        } else if (!source.isEmpty() && is_video_path(source)) {
            // Reached only when no still twin was found, since the substitution would have
            // replaced the video.
            return {};
        }
        QImage rounded, sized;
        if (!make_and_cache(file, source, effective_size, rounded, sized)) return {};
        return sized.isNull() ? rounded : sized;
    } catch (...) {
        return {};
    }
}

QIcon rounded_thumb(const std::filesystem::path& cache_dir, const QString& src, int size) {
    try {
        QString source = _thumb_source_for(src);
        // Here the size is in logical pixels and is multiplied by the ratio, whereas thumb_image
        // takes device pixels directly.
        const int effective = static_cast<int>(std::floor(size * device_pixel_ratio()));
        const QString file = prepare_cache(cache_dir, src, effective);
        const QImage cached = load_cached_thumb(file);
        if (!cached.isNull()) return QIcon(QPixmap::fromImage(cached));
        if (!source.isEmpty() && is_media_path(source)) {
            // When no snapshot comes back the source stays as it was, and reading it directly is
            // still attempted.
            if (const auto snap = _make_snapshot_for_media(source)) source = *snap;
        }
        QImage rounded, sized;
        if (!make_and_cache(file, source, effective, rounded, sized)) return {};
        return QIcon(QPixmap::fromImage(rounded));
    } catch (...) {
        return {};
    }
}

}  // namespace orvan::services
