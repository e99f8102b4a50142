#pragma once
// A system library opened at its first use instead of at process start (dlopen, LoadLibrary),
// so that a feature nobody uses costs the start-up nothing. Any thread; the library stays
// loaded until the process ends.

#include <initializer_list>
#include <string>

namespace orvan::platform {

class SharedLibrary {
public:
    // Opens the first of `names` that loads (sonames like "libcurl.so.4", DLL names); when none
    // does, `loaded()` is false and `error()` says why.
    explicit SharedLibrary(std::initializer_list<const char*> names);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }

    // The address of `symbol`, or null (and `error()` names it) when the library lacks it.
    void* resolve(const char* symbol);

    // Resolves `symbol` into the function pointer `fn`; false when it is missing.
    template <class F>
    bool resolve_into(F*& fn, const char* symbol) {
        fn = reinterpret_cast<F*>(resolve(symbol));
        return fn != nullptr;
    }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace orvan::platform
