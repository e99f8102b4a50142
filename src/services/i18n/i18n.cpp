#include "services/i18n/i18n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace orvan::services {

namespace {
// Children of the application object: they go with it, and the guards then read empty.
QPointer<QTranslator> g_qt_translator;
QPointer<QTranslator> g_app_translator;
}  // namespace

QLocale qt_texts_locale(const QString& lang_code) {
    // The program's own texts are French: with the system's language, Qt's standard texts
    // (buttons, file chooser) are French too, whatever the system locale says.
    if (lang_code.isEmpty() || lang_code == QStringLiteral("system")) return QLocale(QLocale::French);
    return QLocale(lang_code);
}

bool apply_language(const QString& lang_code) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    for (QPointer<QTranslator>* t : {&g_qt_translator, &g_app_translator}) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete t->data();
        }
        *t = nullptr;
    }
    const QLocale locale = qt_texts_locale(lang_code);
    bool installed = false;
    // "qt" gathers the catalogues of every Qt module (base, multimedia…); "qtbase" alone when a
    // system ships only that one.
    for (const QString& base : {QStringLiteral("qt"), QStringLiteral("qtbase")}) {
        auto* qt = new QTranslator(app);
        if (qt->load(locale, base, QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
            g_qt_translator = qt;
            installed = true;
            break;
        }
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
