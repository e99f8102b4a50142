#pragma once
// The first-frame snapshot of an animated picture (".gif", ".webp") or a video (".mp4",
// ".webm"), written as PNG beside the source (see snapshot_path). Videos are played without
// any audio output, so nothing is heard, for at most 3 seconds.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace orvan::services {

inline constexpr int SNAPSHOT_TIMEOUT_MS = 3000;

using SnapshotDone = std::function<void(std::optional<QString>)>;

// Starts the snapshot and returns at once for a video; `done` runs later on the calling
// thread's event loop with the snapshot path (which may be an older snapshot when no frame
// arrived) or no value. For anything else `done` runs before this returns. When `context`
// is destroyed first, the work stops and `done` never runs. UI thread (it needs the event
// loop of the thread that calls it).
void start_media_snapshot(const QString& src, QObject* context, SnapshotDone done,
                          int timeout_ms = SNAPSHOT_TIMEOUT_MS);

// Blocking form: for a video it waits in a local event loop (user-interface events, timers
// and signals go on meanwhile, so the caller's state may change) until the first frame is
// written or 3 seconds have passed. Gives the snapshot path or no value. UI thread.
std::optional<QString> _make_snapshot_for_media(const QString& src);

// The first frame of an animated picture, a null image when there is none. No event loop is
// needed: any thread.
QImage first_frame_of_animation(const QString& src);

// Writes a PNG whole (temporary file then rename); false on any failure. Any thread.
bool save_png_whole(const QImage& image, const QString& path);

}  // namespace orvan::services
