#include "services/media/snapshot.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImageWriter>
#include <QMovie>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include "core/logging/log.h"
#include "services/media/image_codec.h"
#include "services/media/media_files.h"
#include "services/media/video_backend.h"

namespace orvan::services {

namespace {

const log::Logger& media_log() {
    static const log::Logger lg = log::get("media");
    return lg;
}

std::optional<QString> existing(const QString& path) {
    if (QFileInfo::exists(path)) return path;
    return std::nullopt;
}

// Without a Qt reader for the format (a missing image plugin), the image library decodes the
// first frame instead.
QImage first_frame_without_qt_reader(const QString& src) {
    const std::optional<CodecInput> in = read_codec_input(src);
    if (!in || (in->coder != "GIF" && in->coder != "WEBP")) return {};
    ImageCodec* codec = image_codec();
    return codec ? codec->decode(*in) : QImage();
}

// Plays a video silently until its first frame is written, an error, or the time-out.
class VideoSnapshotJob : public QObject {
public:
    VideoSnapshotJob(QString src, QObject* context, SnapshotDone done, int timeout_ms)
        : m_src(std::move(src)),
          m_out(snapshot_path(m_src)),
          m_context(context),
          m_has_context(context != nullptr),
          m_done(std::move(done)) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setInterval(timeout_ms);
        connect(m_timer, &QTimer::timeout, this, &VideoSnapshotJob::finish);
        if (MediaBackend* backend = media_backend()) m_player = backend->create_player();
        if (m_player) {
            m_player->set_looping(false);
            m_player->on_frame = [this](const QImage& image) { on_frame(image); };
            m_player->on_failed = [this] { finish(); };
            // Frames still queued at the end get a moment to arrive.
            m_player->on_end = [this] { QTimer::singleShot(250, this, &VideoSnapshotJob::finish); };
        }
        if (context)
            connect(context, &QObject::destroyed, this, [this] {
                m_context = nullptr;
                finish();
            });
    }

    void start() {
        if (!m_player) {  // no video module: no new snapshot
            finish();
            return;
        }
        m_timer->start();
        m_player->set_source(m_src);
        m_player->play();
    }

private:
    void on_frame(const QImage& image) {
        if (m_written || m_finished || image.isNull()) return;
        m_written = true;
        if (!save_png_whole(image, m_out))
            media_log().warning("Snapshot vidéo non écrit: {}", m_out.toStdString());
        finish();
    }

    void finish() {
        if (m_finished) return;
        m_finished = true;
        m_timer->stop();
        if (m_player) m_player->stop();  // later callbacks find the job finished
        const bool notify = !m_has_context || m_context;
        SnapshotDone done = std::move(m_done);
        deleteLater();
        if (notify && done) done(existing(m_out));
    }

    QString m_src;
    QString m_out;
    QPointer<QObject> m_context;
    bool m_has_context = false;
    SnapshotDone m_done;
    std::unique_ptr<VideoPlayer> m_player;
    QTimer* m_timer = nullptr;
    bool m_written = false;
    bool m_finished = false;
};

std::optional<QString> snapshot_of_animation(const QString& src) {
    const QImage frame = first_frame_of_animation(src);
    if (frame.isNull()) return std::nullopt;
    const QString out = snapshot_path(src);
    if (!save_png_whole(frame, out)) return std::nullopt;
    return existing(out);
}

}  // namespace

bool save_png_whole(const QImage& image, const QString& path) {
    if (image.isNull()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QImage first_frame_of_animation(const QString& src) {
    try {
        const QByteArray format = file_suffix(src).mid(1).toLower().toLatin1();
        if (!QMovie::supportedFormats().contains(format)) return first_frame_without_qt_reader(src);
        QMovie movie(src, format);
        if (!movie.isValid()) return {};
        movie.setCacheMode(QMovie::CacheAll);
        movie.jumpToFrame(0);
        QImage frame = movie.currentImage();
        if (frame.isNull()) {
            movie.start();
            movie.stop();
            frame = movie.currentImage();
        }
        return frame;
    } catch (...) {
        return {};
    }
}

void start_media_snapshot(const QString& src, QObject* context, SnapshotDone done, int timeout_ms) {
    std::optional<QString> result;
    try {
        if (is_media_path(src)) {
            QDir().mkpath(QFileInfo(snapshot_path(src)).absolutePath());
            if (is_video_path(src)) {
                // Converting a video frame to a picture needs a GUI application (it crashes
                // without one); without it there is no snapshot.
                if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                    media_log().warning("Snapshot vidéo impossible sans application graphique: {}",
                                        src.toStdString());
                    if (done) done(std::nullopt);
                    return;
                }
                auto* job = new VideoSnapshotJob(src, context, std::move(done), timeout_ms);
                job->start();
                return;
            }
            result = snapshot_of_animation(src);
        }
    } catch (...) {
        media_log().exception("Snapshot impossible: {}", src.toStdString());
        result.reset();
    }
    if (done) done(result);
}

std::optional<QString> _make_snapshot_for_media(const QString& src) {
    std::optional<QString> result;
    bool finished = false;
    QEventLoop loop;
    start_media_snapshot(src, &loop, [&](std::optional<QString> r) {
        result = std::move(r);
        finished = true;
        loop.quit();
    });
    if (!finished) loop.exec();
    return result;
}

}  // namespace orvan::services
