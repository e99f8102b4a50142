#pragma once
// Rounded thumbnails of picture, animation and video files, kept in a disk cache of PNG files
// named by the SHA-1 of "fit::<source>::<size>::dpr". A cached file is reused as it is: a
// picture replaced under the same path keeps its old thumbnail until the cache is emptied.

#include <QIcon>
#include <QImage>
#include <QString>
#include <filesystem>

namespace orvan::services {

inline constexpr int THUMB_DEFAULT_SIZE = 256;

// The file to read a still picture from: for ".mp4", ".webm", ".gif" and ".webp" sources the
// ".hq.png" twin when it exists, else the ".png" snapshot when it exists, else the source;
// any other path (and empty text) unchanged. Any thread.
QString _thumb_source_for(const QString& path);

// The key text of a source (after the substitution above; "placeholder" when empty) at an
// effective size, and the cache file it names inside `cache_dir`. Any thread.
QString thumb_cache_key(const QString& still_source, int effective_size);
QString thumb_cache_file(const std::filesystem::path& cache_dir, const QString& src,
                         int effective_size);

// The thumbnail picture at `effective_size` pixels, from the cache or made (and cached) from
// a still picture or the first frame of an animated picture; a null image for a missing or
// unreadable source and for a video without snapshot. Never plays a video: any thread (the
// grid's workers use this one).
QImage thumb_image(const std::filesystem::path& cache_dir, const QString& src, int effective_size);

// The cached rounded thumbnail of a source at `size` × the screen's pixel ratio; an empty icon
// when no picture can be read. A video without snapshot is played silently for at most 3
// seconds in a local event loop to take one. UI thread.
QIcon rounded_thumb(const std::filesystem::path& cache_dir, const QString& src,
                    int size = THUMB_DEFAULT_SIZE);

}  // namespace orvan::services
