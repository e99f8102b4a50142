#include "platform/os.h"

#include <cstdlib>
#include <mutex>

namespace orvan::platform {

namespace {
std::mutex g_os_mutex;
std::unique_ptr<Os> g_os;
std::mutex g_env_mutex;
}  // namespace

std::optional<std::string> Os::getenv(std::string_view name) const {
    std::lock_guard lock(g_env_mutex);
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

bool Os::setenv(std::string_view name, std::string_view value) {
    std::lock_guard lock(g_env_mutex);
#ifdef _WIN32
    return _putenv_s(std::string(name).c_str(), std::string(value).c_str()) == 0;
#else
    return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
#endif
}

bool Os::unsetenv(std::string_view name) {
    std::lock_guard lock(g_env_mutex);
#ifdef _WIN32
    return _putenv_s(std::string(name).c_str(), "") == 0;
#else
    return ::unsetenv(std::string(name).c_str()) == 0;
#endif
}

Os& os() {
    std::lock_guard lock(g_os_mutex);
    if (!g_os) g_os = make_native_os();
    return *g_os;
}

std::unique_ptr<Os> install_os(std::unique_ptr<Os> backend) {
    std::lock_guard lock(g_os_mutex);
    std::swap(g_os, backend);
    return backend;
}

}  // namespace orvan::platform
