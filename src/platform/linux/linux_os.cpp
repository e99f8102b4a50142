/*
 * Answers questions about the user's folders and the running process from the environment, the
 * password database, /proc and libc. Folder lookups start from home_dir(), and without a home
 * known_folder() gives no value, even when an XDG variable is set. Desktop, Pictures and Documents
 * come from the user-dirs file, the two data folders from environment variables, each with a
 * default below the home.
 */
#include "platform/linux/linux_os.h"

#include <gnu/libc-version.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace orvan::platform {

namespace fs = std::filesystem;

namespace {

// Reads one entry of the XDG user-dirs file ("XDG_DESKTOP_DIR="$HOME/Desktop"").
std::optional<fs::path> xdg_user_dir(const Os& os, const fs::path& home, std::string_view key) {
    fs::path config = home / ".config";
    if (auto v = os.getenv("XDG_CONFIG_HOME"); v && !v->empty()) config = *v;
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    // The "=" belongs to the prefix so that a longer key starting with the same text does not
    // match.
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // "$HOME/Desktop" leaves "/Desktop"; relative_path() drops the leading slash, because
        // joining an absolute path would replace the home instead of extending it.
        if (value.rfind("$HOME", 0) == 0) return home / fs::path(value.substr(5)).relative_path();
        // A relative or empty value is passed over and the search goes on, so the first usable
        // entry for the key wins.
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return std::nullopt;
}

fs::path env_or(const Os& os, std::string_view name, const fs::path& fallback) {
    if (auto v = os.getenv(name); v && !v->empty()) return fs::path(*v);
    return fallback;
}

}  // namespace

std::optional<fs::path> LinuxOs::home_dir() const {
    if (auto h = getenv("HOME"); h && !h->empty()) return fs::path(*h);
    struct passwd pw{};
    struct passwd* result = nullptr;
    char buf[4096];
    // A user with no entry gives return code 0 with a null result, hence both tests. pw_dir points
    // into buf, so it is copied into a path before returning.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
        return fs::path(result->pw_dir);
    return std::nullopt;
}

std::optional<fs::path> LinuxOs::known_folder(KnownFolder folder) const {
    auto home = home_dir();
    if (!home) return std::nullopt;
    switch (folder) {
        case KnownFolder::Desktop:
            return xdg_user_dir(*this, *home, "XDG_DESKTOP_DIR").value_or(*home / "Desktop");
        case KnownFolder::Pictures:
            return xdg_user_dir(*this, *home, "XDG_PICTURES_DIR").value_or(*home / "Pictures");
        case KnownFolder::Documents:
            return xdg_user_dir(*this, *home, "XDG_DOCUMENTS_DIR").value_or(*home / "Documents");
        case KnownFolder::LocalAppData:
            return env_or(*this, "XDG_DATA_HOME", *home / ".local" / "share");
        case KnownFolder::RoamingAppData:
            return env_or(*this, "XDG_CONFIG_HOME", *home / ".config");
    }
    return std::nullopt;
}

fs::path LinuxOs::executable_path() const {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

bool LinuxOs::set_app_user_model_id(std::string_view) {
    return false;  // no taskbar identity off Windows
}

bool LinuxOs::install_fatal_fault_handler(int fd) {
    return install_linux_fault_handler(fd);
}

void LinuxOs::set_current_thread_name(std::string_view name) {
    // The kernel keeps at most 15 bytes.
    std::string shortname(name.substr(0, 15));
    // The copy supplies the terminating NUL a string_view may lack; with it, 15 bytes fill the 16
    // allowed, and a longer name would be refused, not shortened.
    pthread_setname_np(pthread_self(), shortname.c_str());
}

std::string LinuxOs::platform_description() const {
    struct utsname u{};
    if (uname(&u) != 0) return "Linux";
    // Gives for instance "Linux-6.1.0-x86_64-with-glibc2.36"; the glibc version is that of the
    // library loaded at run time.
    return std::string(u.sysname) + "-" + u.release + "-" + u.machine + "-with-glibc" +
           gnu_get_libc_version();
}

long LinuxOs::process_id() const {
    return static_cast<long>(::getpid());
}

std::unique_ptr<Os> make_native_os() {
    return std::make_unique<LinuxOs>();
}

}  // namespace orvan::platform
