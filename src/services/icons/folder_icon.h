#pragma once
// The drawn folder icon of folders without a picture, and the file filter of the icon file
// dialogs.

#include <QIcon>
#include <QImage>
#include <QString>

namespace orvan::services {

inline constexpr int FOLDER_ICON_DEFAULT_SIZE = 170;

// The folder drawing, already rounded (side max(64, size)). Any thread.
QImage folder_icon_image(int size = FOLDER_ICON_DEFAULT_SIZE);

// The folder drawing as an icon. UI thread.
QIcon _folder_qicon(int size = FOLDER_ICON_DEFAULT_SIZE);

// "Médias (*.png …);;Images (…);;Vidéos (*.mp4 *.webm);;Tous (*.*)". Any thread.
QString media_file_filter();

}  // namespace orvan::services
