#include "core/library/zip_library.h"

#if !defined(_WIN32)
#include "platform/shared_library.h"
#endif

namespace orvan::library {

namespace {

ZipLibrary load() {
    ZipLibrary z;
#if defined(_WIN32)
#define ORVAN_ZIP_LINKED(name) z.name = &::name;
    ORVAN_ZIP_FUNCTIONS(ORVAN_ZIP_LINKED)
#undef ORVAN_ZIP_LINKED
    z.ok = true;
#else
    static platform::SharedLibrary lib{"libzip.so.4", "libzip.so.5", "libzip.so"};
    z.ok = lib.loaded();
#define ORVAN_ZIP_RESOLVE(name) z.ok = z.ok && lib.resolve_into(z.name, #name);
    ORVAN_ZIP_FUNCTIONS(ORVAN_ZIP_RESOLVE)
#undef ORVAN_ZIP_RESOLVE
    if (!z.ok) z.error = "bibliothèque libzip indisponible : " + lib.error();
#endif
    return z;
}

}  // namespace

const ZipLibrary& zip_library() {
    static const ZipLibrary z = load();
    return z;
}

}  // namespace orvan::library
