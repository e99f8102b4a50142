#pragma once
// The icon of an executable file, rounded like every other picture, and the small parser that
// finds the executable in a command line.

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

class QAbstractFileIconProvider;

namespace orvan::services {

// The size to render an icon from among the sizes it offers: the largest by area whose width
// and height both fit within `effective` pixels, else the largest of all; effective ×
// effective when there are none. Any thread.
QSize choose_icon_size(const QList<QSize>& sizes, int effective);

// The file's own icon, rounded (canvas side max(64, size)). Off Windows the icon embedded in a
// Windows executable's resources comes first; otherwise `provider` (the widgets' file icon
// provider when the caller has one; Qt's basic provider when none is given) is asked. When
// nothing can be rendered the provider's icon is given unchanged; empty path, empty icon.
// UI thread.
QIcon _exe_file_icon(const QString& path, int size = 64,
                     const QAbstractFileIconProvider* provider = nullptr);

// The probable executable of a command line: the text between a leading pair of double
// quotes, else everything up to and including the first ".exe" (any letter case), else the
// first word; empty text when there is none. Any thread.
QString _extract_exe_from_command(const QString& command);

}  // namespace orvan::services
