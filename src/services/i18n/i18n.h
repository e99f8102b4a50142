#pragma once
// Installs Qt's and the program's translations for a language. UI thread only.

#include <QString>

namespace orvan::services {

// No code or "system": the system locale. Returns false at once without an application
// object; otherwise true when Qt's own or the program's translation was installed.
bool apply_language(const QString& lang_code = QString());

}  // namespace orvan::services
