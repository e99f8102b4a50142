#pragma once
// libzip's functions that the backup uses, from the library opened at the first backup or
// restore off Windows (loading it, and libcrypto with it, cost every start a few milliseconds);
// linked on Windows. Only zip.h's types are compiled in. Any thread.

#include <zip.h>

#include <string>

namespace orvan::library {

#define ORVAN_ZIP_FUNCTIONS(X)                                                                  \
    X(zip_open) X(zip_close) X(zip_discard) X(zip_get_error) X(zip_error_init_with_code)       \
    X(zip_error_fini) X(zip_error_strerror) X(zip_error_code_zip) X(zip_source_file)            \
    X(zip_source_free) X(zip_file_add) X(zip_set_file_compression) X(zip_get_num_entries)      \
    X(zip_stat_init) X(zip_stat_index) X(zip_fopen_index) X(zip_fread) X(zip_fclose)

struct ZipLibrary {
#define ORVAN_ZIP_POINTER(name) decltype(&::name) name = nullptr;
    ORVAN_ZIP_FUNCTIONS(ORVAN_ZIP_POINTER)
#undef ORVAN_ZIP_POINTER
    bool ok = false;
    std::string error;  // why it could not be had
};

// The functions, loaded once; `ok` is false when the library or one of them is missing.
const ZipLibrary& zip_library();

}  // namespace orvan::library
