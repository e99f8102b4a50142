#include "services/media/module_loader.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QStringList>

namespace orvan::services {

QFunctionPointer load_module_entry(const QString& name, const char* entry, QString* errors) {
    QStringList dirs;
    if (QCoreApplication::instance()) dirs << QCoreApplication::applicationDirPath();
#if defined(ORVAN_MEDIA_MODULE_DIR) && !defined(ORVAN_PACKAGED)
    dirs << QStringLiteral(ORVAN_MEDIA_MODULE_DIR);
#endif
    QStringList why;
    for (const QString& dir : dirs) {
        QLibrary lib(dir + QLatin1Char('/') + name);
        if (!lib.load()) {
            why << lib.errorString();
            continue;
        }
        if (QFunctionPointer fn = lib.resolve(entry)) return fn;  // the module stays loaded
        why << lib.errorString();
    }
    if (errors) *errors = why.join(QStringLiteral(" | "));
    return nullptr;
}

}  // namespace orvan::services
