#pragma once
// The preparation of a file chosen as an entry's icon: the first-frame snapshot of an
// animation or video, then the enhanced twin of a still picture.

#include <QString>

namespace orvan::services {

// Makes the snapshot (videos wait up to 3 seconds in a local event loop), then asks for the
// enhanced twin with the built-in quality (900 pixels, sharpened). Gives the path to store in
// the entry: the twin when one was written, else the chosen file itself. UI thread.
QString prepare_icon_media(const QString& chosen);

}  // namespace orvan::services
