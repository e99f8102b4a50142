/*
 * Resolves an output folder from the environment or the build tree, creates it when needed and
 * writes one PNG there.
 */
#include "qt_support/artifacts.h"

#include <QDir>

namespace orvan::testing {

bool save_test_picture(const QImage& image, const QString& subdir, const QString& file_name) {
    if (image.isNull()) return false;
    QString root = qEnvironmentVariable("ORVAN_TEST_ARTIFACTS");
    if (root.isEmpty())
        root = QDir(QStringLiteral(ORVAN_TEST_BUILD_DIR)).filePath(QStringLiteral("artifacts"));
    const QString dir = subdir.isEmpty() ? root : QDir(root).filePath(subdir);
    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    if (!QDir().mkpath(dir)) return false;
    return image.save(QDir(dir).filePath(file_name), "PNG");
}

}  // namespace orvan::testing
