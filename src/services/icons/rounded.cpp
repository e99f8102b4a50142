/*
 * Fits a picture into a transparent square with rounded corners, and reports the screen scale that
 * callers use to choose pixel sizes. The pixmap and icon variants both end in the one image
 * routine, so the shape is the same whichever is called.
 */
#include "services/icons/rounded.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

namespace orvan::services {

QImage rounded_image(const QImage& picture, int size) {
    if (picture.isNull()) return {};
    const int side = std::max(ROUNDED_MIN_SIDE, size);
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull() || scaled.isNull()) return {};
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    const double radius = 0.12 * side;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    p.setClipPath(clip);
    // Centres the picture along its shorter side: a 200×100 picture on a 64 canvas becomes 64×32
    // and is drawn at (0, 16).
    p.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    p.end();
    return canvas;
}

QIcon rounded_icon_from_image(const QImage& picture, int size) {
    const QImage canvas = rounded_image(picture, size);
    if (canvas.isNull()) return {};
    return QIcon(QPixmap::fromImage(canvas));
}

QIcon rounded_icon_from_pixmap(const QPixmap& picture, int size) {
    if (picture.isNull()) return {};
    return rounded_icon_from_image(picture.toImage(), size);
}

double device_pixel_ratio() {
    // The cast is null without an application object or with a console-only one, and then no
    // screen is asked for.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen) return 1.0;
    return std::clamp(screen->devicePixelRatio(), 1.0, 3.0);
}

}  // namespace orvan::services
