#pragma once
// Finds and opens one of the program's own modules (a library loaded at the first use of its
// feature) and gives the address of its entry function. UI thread or any thread; a module
// stays loaded until the process ends.

#include <QString>
#include <QtGlobal>

namespace orvan::services {

// The entry `entry` of the module `name` ("orvan_multimedia"), looked for beside the program,
// then (unpackaged builds) in the build folder that made it, so that tests and benchmarks find
// it too. Null, with the reasons in `errors`, when no copy loads or exports it.
QFunctionPointer load_module_entry(const QString& name, const char* entry, QString* errors);

}  // namespace orvan::services
