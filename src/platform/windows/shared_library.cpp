#include "platform/shared_library.h"

#include <windows.h>

namespace orvan::platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Only the system folder and the program's own: never the working folder.
        HMODULE m = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (m) {
            m_handle = reinterpret_cast<void*>(m);
            m_error.clear();
            return;
        }
        if (!m_error.empty()) m_error += " | ";
        m_error += std::string(name) + " : erreur " + std::to_string(GetLastError());
    }
}

void* SharedLibrary::resolve(const char* symbol) {
    if (!m_handle) return nullptr;
    FARPROC p = GetProcAddress(reinterpret_cast<HMODULE>(m_handle), symbol);
    if (!p) m_error = std::string("symbole absent: ") + symbol;
    return reinterpret_cast<void*>(p);
}

}  // namespace orvan::platform
