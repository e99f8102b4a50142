#pragma once
// Rounded-square icons: a picture scaled to fit a transparent square canvas (at least 64
// pixels) and clipped to a rounded rectangle of radius 0.12 × side.

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace orvan::services {

inline constexpr int ROUNDED_MIN_SIDE = 64;

// The rounded canvas as an image (ARGB32 premultiplied, side max(64, size)); a null image for
// a null picture. Pure painting into an image: any thread (workers use this one).
QImage rounded_image(const QImage& picture, int size);

// The same as an icon holding that one canvas; an empty icon for a null picture.
// UI thread (pixmaps).
QIcon rounded_icon_from_pixmap(const QPixmap& picture, int size);
QIcon rounded_icon_from_image(const QImage& picture, int size);

// The primary screen's device pixel ratio clamped to 1.0–3.0; 1.0 without a screen.
// UI thread.
double device_pixel_ratio();

}  // namespace orvan::services
