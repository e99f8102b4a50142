/*
 * Paints a folder symbol with QPainter, in proportions of the side so it looks alike at any size,
 * and passes it through the shared rounding. The icon function only wraps that image in a pixmap.
 */
#include "services/icons/folder_icon.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "services/icons/rounded.h"

namespace orvan::services {

QImage folder_icon_image(int size) {
    const int s = std::max(ROUNDED_MIN_SIDE, size);
    QImage canvas(s, s, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return {};
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(0, 28, 22, 180));
    p.setPen(QPen(QColor(QStringLiteral("#00F5A0")), 1));
    const double radius = 0.12 * s;
    // At a side of 100 the body spans x 8 to 92 and y 25 to 83; the small tab drawn below starts
    // above it, at y 16.
    const QRectF body(0.08 * s, 0.25 * s, 0.84 * s, 0.58 * s);
    p.drawRoundedRect(body, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, radius, radius);
    p.drawRoundedRect(QRectF(0.14 * s, 0.16 * s, 0.2 * s, 0.18 * s), radius, radius);
    // Painting must be finished before the canvas is read by the rounding step.
    p.end();
    return rounded_image(canvas, s);
}

QIcon _folder_qicon(int size) {
    const QImage image = folder_icon_image(size);
    if (image.isNull()) return {};
    return QIcon(QPixmap::fromImage(image));
}

QString media_file_filter() {
    return QStringLiteral(
        "Médias (*.png *.jpg *.jpeg *.webp *.gif *.ico *.mp4 *.webm);;"
        "Images (*.png *.jpg *.jpeg *.webp *.gif *.ico);;"
        "Vidéos (*.mp4 *.webm);;"
        "Tous (*.*)");
}

}  // namespace orvan::services
