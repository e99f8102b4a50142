// The credential store on Linux: the Secret Service (GNOME Keyring, KWallet, KeePassXC …)
// through libsecret, opened at the first call (dlopen) rather than linked, so that it and the
// GLib object libraries under it cost the start-up nothing. Every call fails fast when no session bus can be reached and is cancelled
// after a short time limit, so a missing or stuck service never freezes the caller. Where there
// is no service, callers keep a secret in a private file (mode 0600) instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/linux_os.h"

#ifdef ORVAN_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include "platform/shared_library.h"
#endif

namespace orvan::platform {

namespace {

// Longest wait for one operation of the Secret Service (start-up of the service included).
constexpr auto kCredentialTimeout = std::chrono::seconds(5);

#ifdef ORVAN_HAVE_LIBSECRET

// The functions of libsecret (and of the GLib libraries it brings) the store calls.
struct SecretApi {
    decltype(&::secret_password_store_sync) store_sync = nullptr;
    decltype(&::secret_password_lookup_sync) lookup_sync = nullptr;
    decltype(&::secret_password_clear_sync) clear_sync = nullptr;
    decltype(&::secret_password_free) password_free = nullptr;
    decltype(&::g_cancellable_new) cancellable_new = nullptr;
    decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;
    decltype(&::g_cancellable_is_cancelled) cancellable_is_cancelled = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
    std::string error;  // why the library is unusable (empty when it is usable)
};

// Null (with the reason in `why`) when libsecret cannot be opened or lacks a function.
const SecretApi* secret_api(std::string* why = nullptr) {
    static const SecretApi api = [] {
        SecretApi a;
        static SharedLibrary lib({"libsecret-1.so.0", "libsecret-1.so"});
        // The GLib functions are found through libsecret's own dependencies.
        const bool ok = lib.loaded() && lib.resolve_into(a.store_sync, "secret_password_store_sync") &&
                        lib.resolve_into(a.lookup_sync, "secret_password_lookup_sync") &&
                        lib.resolve_into(a.clear_sync, "secret_password_clear_sync") &&
                        lib.resolve_into(a.password_free, "secret_password_free") &&
                        lib.resolve_into(a.cancellable_new, "g_cancellable_new") &&
                        lib.resolve_into(a.cancellable_cancel, "g_cancellable_cancel") &&
                        lib.resolve_into(a.cancellable_is_cancelled, "g_cancellable_is_cancelled") &&
                        lib.resolve_into(a.object_unref, "g_object_unref") &&
                        lib.resolve_into(a.error_free, "g_error_free");
        if (!ok) a.error = "bibliothèque libsecret indisponible (" + lib.error() + ")";
        return a;
    }();
    if (!api.error.empty()) {
        if (why) *why = api.error;
        return nullptr;
    }
    return &api;
}

const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "org.orvanthelis.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Why the session bus cannot be reached, or "" when it can. Without an address GLib would try
// $XDG_RUNTIME_DIR/bus and then start a bus of its own (dbus-launch): the second is refused.
std::string session_bus_problem(const Os& os) {
    const auto address = os.getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && !address->empty()) return {};
    const auto runtime = os.getenv("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty()) {
        struct stat st {};
        const std::string socket = *runtime + "/bus";
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return {};
    }
    return "aucun bus de session D-Bus (service de secrets injoignable)";
}

// Cancels `cancellable` when the scope has not ended within the time limit.
class Watchdog {
public:
    explicit Watchdog(GCancellable* cancellable)
        : m_thread([this, cancellable] {
              std::unique_lock lock(m_mutex);
              if (!m_cv.wait_for(lock, kCredentialTimeout, [this] { return m_done; }))
                  secret_api()->cancellable_cancel(cancellable);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

// The error text of a failed call (consumes the error).
std::string take_error(GError* error, GCancellable* cancellable) {
    std::string text;
    const SecretApi& api = *secret_api();
    if (api.cancellable_is_cancelled(cancellable))
        text = "le service de secrets ne répond pas";
    else if (error && error->message)
        text = error->message;
    else
        text = "erreur inconnue du service de secrets";
    if (error) api.error_free(error);
    return "coffre d'identifiants : " + text;
}

// One owned GCancellable for the duration of a call.
struct Cancellable {
    GCancellable* ptr = secret_api()->cancellable_new();
    ~Cancellable() { secret_api()->object_unref(ptr); }
    Cancellable() = default;
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
};

#endif  // ORVAN_HAVE_LIBSECRET

}  // namespace

OpResult LinuxOs::credential_store(const std::string& service, const std::string& account,
                                   const std::string& secret) {
#ifdef ORVAN_HAVE_LIBSECRET
    if (const std::string problem = session_bus_problem(*this); !problem.empty())
        return OpResult::failure("coffre d'identifiants : " + problem);
    std::string why;
    const SecretApi* api = secret_api(&why);
    if (!api) return OpResult::failure("coffre d'identifiants : " + why);
    const std::string label = "OrvanThelis : " + service + " (" + account + ")";
    Cancellable c;
    GError* error = nullptr;
    gboolean ok = FALSE;
    {
        Watchdog watchdog(c.ptr);
        ok = api->store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT,
                                        label.c_str(), secret.c_str(), c.ptr, &error, "service",
                                        service.c_str(), "account", account.c_str(), nullptr);
    }
    if (!ok || error) return OpResult::failure(take_error(error, c.ptr));
    return OpResult::success();
#else
    return Os::credential_store(service, account, secret);
#endif
}

std::optional<std::string> LinuxOs::credential_read(const std::string& service,
                                                    const std::string& account) const {
#ifdef ORVAN_HAVE_LIBSECRET
    if (!session_bus_problem(*this).empty()) return std::nullopt;
    const SecretApi* api = secret_api();
    if (!api) return std::nullopt;
    Cancellable c;
    GError* error = nullptr;
    gchar* found = nullptr;
    {
        Watchdog watchdog(c.ptr);
        found = api->lookup_sync(credential_schema(), c.ptr, &error, "service",
                                            service.c_str(), "account", account.c_str(), nullptr);
    }
    if (error) api->error_free(error);
    if (!found) return std::nullopt;
    std::string value(found);
    api->password_free(found);
    return value;
#else
    return Os::credential_read(service, account);
#endif
}

OpResult LinuxOs::credential_delete(const std::string& service, const std::string& account) {
#ifdef ORVAN_HAVE_LIBSECRET
    if (const std::string problem = session_bus_problem(*this); !problem.empty())
        return OpResult::failure("coffre d'identifiants : " + problem);
    std::string why;
    const SecretApi* api = secret_api(&why);
    if (!api) return OpResult::failure("coffre d'identifiants : " + why);
    Cancellable c;
    GError* error = nullptr;
    {
        Watchdog watchdog(c.ptr);
        // False without an error only means there was nothing to delete.
        api->clear_sync(credential_schema(), c.ptr, &error, "service", service.c_str(),
                                   "account", account.c_str(), nullptr);
    }
    if (error) return OpResult::failure(take_error(error, c.ptr));
    return OpResult::success();
#else
    return Os::credential_delete(service, account);
#endif
}

OpResult LinuxOs::write_private_file(const std::filesystem::path& path, std::string_view bytes) {
    namespace fs = std::filesystem;
    auto failure = [&](const std::string& what, int err) {
        return OpResult::failure("fichier privé " + path.string() + " : " + what + " (" +
                                 std::strerror(err) + ")");
    };
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return failure("dossier impossible à créer", ec.value());
    }
    fs::path tmp = path;
    tmp += ".tmp";
    // A leftover of an interrupted write is removed, so that the file below is new: created
    // with 0600 by this call, never readable by others, not even for an instant.
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) return failure("écriture impossible", errno);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failure("écriture impossible", errno);
    // The umask may only have narrowed the mode; the owner needs to read it back.
    int err = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? 0 : errno;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (err == 0 && left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return failure("écriture impossible", err);
    }
    return OpResult::success();
}

}  // namespace orvan::platform
