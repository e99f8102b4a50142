#include "platform/shared_library.h"

#include <dlfcn.h>

namespace orvan::platform {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // Its own symbols stay private: nothing else in the process binds to them by accident.
        m_handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_handle) {
            m_error.clear();
            return;
        }
        const char* why = dlerror();
        if (!m_error.empty()) m_error += " | ";
        m_error += why ? why : name;
    }
}

void* SharedLibrary::resolve(const char* symbol) {
    if (!m_handle) return nullptr;
    dlerror();
    void* p = dlsym(m_handle, symbol);
    if (!p) {
        const char* why = dlerror();
        m_error = why ? why : std::string("symbole absent: ") + symbol;
    }
    return p;
}

}  // namespace orvan::platform
