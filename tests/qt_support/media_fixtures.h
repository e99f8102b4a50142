#pragma once
// Fixtures of the picture tests: files made on the spot (Qt for PNG/JPEG/ICO, ffmpeg for
// GIF, animated WebP, MP4 and WebM, a writer for tiny Windows executables with icons) and the
// folder where rendered pictures are kept for a person to look at.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvan::testing {

// Writes a picture filled with one colour; false on failure. `format` e.g. "PNG", "JPEG".
bool write_picture(const QString& path, int width, int height, const QColor& color,
                   const char* format = "PNG");

// Runs ffmpeg with "-loglevel error -y" before `args`; false when it is missing or fails.
bool run_ffmpeg(const QStringList& args);
bool have_ffmpeg();

// A short test-pattern clip written by ffmpeg (codec chosen by the file's suffix: .gif,
// .webp animated, .mp4 H.264, .webm VP8).
bool make_clip(const QString& path, int width, int height, int frames);

// Saves a rendered picture in the artifacts folder's services/ (see artifacts.h).
void save_artifact(const QImage& image, const QString& name);

// One icon picture for the executable writer: the bytes of an RT_ICON resource.
struct PeIcon {
    int width = 0;  // 256 is written as 0, as in real files
    int height = 0;
    int bit_count = 32;
    QByteArray data;
};

// An RT_ICON resource for a picture of one colour: a DIB (as icon files hold it) or PNG.
PeIcon dib_icon(int side, const QColor& color);
PeIcon png_icon(int side, const QColor& color);

// A minimal 64-bit Windows executable whose resources hold one icon group with these
// pictures (RT_ICON ids 1…n, RT_GROUP_ICON id 1).
QByteArray build_pe_with_icons(const QList<PeIcon>& icons);

// Writes bytes to a file; false on failure.
bool write_bytes(const QString& path, const QByteArray& bytes);

}  // namespace orvan::testing
