#include "services/i18n/i18n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orvan::services {

namespace {
QTranslator* g_qt_translator = nullptr;
QTranslator* g_app_translator = nullptr;
}  // namespace

bool apply_language(const QString& lang_code) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    for (QTranslator** t : {&g_qt_translator, &g_app_translator}) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete *t;
            *t = nullptr;
        }
    }
    const QLocale locale = (lang_code.isEmpty() || lang_code == QStringLiteral("system"))
                               ? QLocale::system()
                               : QLocale(lang_code);
    bool installed = false;
    auto* qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        g_qt_translator = qt;
        installed = true;
    } else {
        delete qt;
    }
    for (const QString& base : {QStringLiteral("i18n/orvanthelis"), QStringLiteral("i18n/app")}) {
        auto* t = new QTranslator(app);
        if (t->load(locale, base, QStringLiteral("_"))) {
            QCoreApplication::installTranslator(t);
            g_app_translator = t;
            installed = true;
            break;
        }
        delete t;
    }
    return installed;
}

}  // namespace orvan::services
