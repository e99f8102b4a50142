#pragma once
// Pictures the tests leave for a person to look at: PNG files under the artifacts folder
// ($ORVAN_TEST_ARTIFACTS, else the build folder's artifacts/), in a subfolder when given.

#include <QImage>
#include <QString>

namespace orvan::testing {

// Writes `image` as `subdir`/`file_name` (subdir may be empty); false when it cannot.
bool save_test_picture(const QImage& image, const QString& subdir, const QString& file_name);

}  // namespace orvan::testing
