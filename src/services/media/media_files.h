#pragma once
// File-name rules shared by the media preparation and the thumbnailer: suffixes, the media
// kinds and the sibling files written beside a source. Pure functions, any thread.

#include <QString>
#include <filesystem>

namespace orvan::services {

// The last suffix of the file name, dot included, as Python's Path.suffix gives it: "" for
// "name", "name." and ".hidden"; "cover.hq.png" gives ".png".
QString file_suffix(const QString& path);

// The path with its last suffix replaced by `suffix` (added when there is none).
QString with_suffix(const QString& path, const QString& suffix);

// True when the lower-cased suffix is ".mp4", ".webm", ".gif" or ".webp".
bool is_media_path(const QString& path);
// True for ".gif" and ".webp" (animated pictures); false for the videos.
bool is_animated_picture_path(const QString& path);
// True for ".mp4" and ".webm".
bool is_video_path(const QString& path);

// The enhanced twin of a still picture: "cover.jpg" gives "cover.hq.png".
QString enhanced_twin_path(const QString& path);
// The first-frame snapshot of an animated picture or a video: "clip.mp4" gives "clip.png".
QString snapshot_path(const QString& path);

// A file-system path as Qt text (UTF-8 file names off Windows).
QString to_qpath(const std::filesystem::path& p);
// The other way: Qt text as a file-system path.
std::filesystem::path from_qpath(const QString& p);

}  // namespace orvan::services
