#pragma once
// Installs Qt's and the program's translations for a language. UI thread only.

#include <QLocale>
#include <QString>

namespace orvan::services {

// The locale of Qt's own texts: French for no code or "system" (the language the program's
// texts are written in), the named locale otherwise.
QLocale qt_texts_locale(const QString& lang_code);

// Installs Qt's translations (for `qt_texts_locale`) and the program's. Returns false at once without an application
// object; otherwise true when Qt's own or the program's translation was installed.
bool apply_language(const QString& lang_code = QString());

}  // namespace orvan::services
