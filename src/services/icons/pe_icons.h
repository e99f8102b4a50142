#pragma once
// The icon embedded in a Windows executable (.exe, .dll), read straight from the file's
// resource directory (the first RT_GROUP_ICON and its RT_ICON pictures) so that programs seen
// from another system still show their own icon. Every read is bounded and checked: a hostile
// or truncated file gives no pictures. Pure functions over files, any thread.

#include <QImage>
#include <QList>
#include <QString>

#include "services/icons/ico_format.h"

namespace orvan::services {

// The pictures of the executable's first icon group, in the group's order; empty when the
// file is not a PE image, has no icon or cannot be read.
QList<IconEntry> read_pe_icon_entries(const QString& path);

// Those pictures decoded; pictures that cannot be decoded are left out.
QList<QImage> read_pe_icon_images(const QString& path);

}  // namespace orvan::services
