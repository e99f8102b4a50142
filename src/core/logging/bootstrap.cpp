#include "core/logging/bootstrap.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/logging/log.h"
#include "core/logging/sinks.h"
#include "core/utils/files.h"
#include "core/utils/paths.h"
#include "core/utils/text.h"
#include "platform/library_warnings.h"
#include "platform/os.h"
#include "platform/path_text.h"

namespace orvan::log {

namespace fs = std::filesystem;

namespace {

BootstrapInfo g_info;
bool g_bootstrapped = false;
int g_crash_fd = -1;
std::thread::id g_main_thread;
std::mutex g_startup_append_mutex;

std::string runtime_version_line(const platform::Os& os) {
    std::string v = std::string(APP_NAME) + " (C++ " + std::to_string(__cplusplus / 100) +
#if defined(__clang__)
                    ", clang " + __clang_version__ +
#elif defined(__GNUC__)
                    ", GCC " + __VERSION__ +
#endif
                    ")";
    for (char& c : v)
        if (c == '\n' || c == '\r') c = ' ';
    return v + " | " + os.platform_description();
}

void exit_hook() {
    try {
        get("bootstrap").info("=== {} shutdown ===", APP_NAME);
    } catch (...) {
    }
    if (g_crash_fd >= 0) {
#ifdef _WIN32
        _close(g_crash_fd);
#else
        ::close(g_crash_fd);
#endif
        g_crash_fd = -1;
    }
}

void terminate_handler() {
    if (auto e = std::current_exception()) {
        if (std::this_thread::get_id() == g_main_thread)
            report_uncaught(e);
        else
            report_uncaught_thread(e);
    }
    std::abort();  // the fault handler writes the stacks into crash.dump
}

Level level_from_env(const platform::Os& os, const char* var, const char* def, Level fallback) {
    const std::string v = os.getenv(var).value_or(def);
    return parse_level(v).value_or(fallback);
}

}  // namespace

fs::path bootstrap_log_dir(const platform::Os& os) {
    std::error_code ec;
    fs::path dir = paths::local_app_data(os) / APP_NAME / "logs";
    fs::create_directories(dir, ec);
    if (!ec && fs::is_directory(dir, ec)) return dir;
    dir = paths::root_dir(os) / "logs";
    fs::create_directories(dir, ec);
    return dir;
}

const BootstrapInfo& bootstrap_info() {
    return g_info;
}

BootstrapInfo early_bootstrap(platform::Os& os) {
    if (g_bootstrapped) {
        BootstrapInfo again = g_info;
        again.ran = false;
        return again;
    }
    g_bootstrapped = true;
    g_main_thread = std::this_thread::get_id();
    set_thread_name("MainThread");
    try {
        g_info.ran = true;
        g_info.run_id = text::uuid4_hex().substr(0, 8);
        set_run_id(g_info.run_id);

        g_info.log_dir = bootstrap_log_dir(os);
        g_info.startup_log = g_info.log_dir / "startup.log";
        g_info.crash_dump = g_info.log_dir / "crash.dump";

        set_root_level(level_from_env(os, "ORVANT_LOGLEVEL", "INFO", Level::Info));

        auto try_add = [](auto make) {
            try {
                add_destination(make());
            } catch (...) {
                // a destination that cannot be opened is skipped
            }
        };
        const fs::path dir = g_info.log_dir;
        try_add([&] {
            return std::make_shared<RotatingFileSink>(dir / "kestavo.log", kMainLogMaxBytes,
                                                      kMainLogBackups, Format::Text);
        });
        try_add([&] {
            return std::make_shared<RotatingFileSink>(dir / "kestavo.jsonl", kJsonLogMaxBytes,
                                                      kJsonLogBackups, Format::Json);
        });
        try_add([&] { return std::make_shared<PlainFileSink>(g_info.startup_log, true, Format::Text); });
        try_add([&] {
            auto s = std::make_shared<StderrSink>(Format::Text);
            const Level console =
                level_from_env(os, "ORVANT_CONSOLE_LEVEL", "WARNING", Level::Warning);
            s->set_level(to_spdlog_level(static_cast<int>(console)));
            return s;
        });

        // Library and runtime warnings: once per distinct warning and code location.
        platform::route_library_warnings(
            [](std::string_view location, std::string_view message) { warn_once(location, message); });

#ifdef _WIN32
        g_crash_fd = _wopen(g_info.crash_dump.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
#else
        g_crash_fd = ::open(g_info.crash_dump.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
#endif
        os.install_fatal_fault_handler(g_crash_fd);

        std::set_terminate(terminate_handler);

        const auto cwd = [] {
            std::error_code ec;
            return platform::path_to_utf8(fs::current_path(ec));
        }();
        const auto base = os.getenv("LOCALAPPDATA");
        Logger boot = get("bootstrap");
        boot.info("=== {} early bootstrap start === (run_id={}, cwd={}, base={})", APP_NAME,
                  g_info.run_id, cwd, base ? *base : std::string("None"));
        boot.info("{}", runtime_version_line(os));

        std::atexit(exit_hook);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Early logging bootstrap failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Early logging bootstrap failed: %s\n", "unknown error");
    }
    return g_info;
}

void ensure_fallback_logging(const fs::path& logs_dir) {
    if (destination_count() > 0) return;
    try {
        auto s = std::make_shared<PlainFileSink>(logs_dir / "kestavo.log", false, Format::Simple);
        s->set_level(spdlog::level::info);
        add_destination(std::move(s));
    } catch (...) {
    }
}

void report_uncaught(const std::exception_ptr& e) {
    try {
        const std::string exc = exception_text(e);
        get("root").log(Level::Critical, "Uncaught exception", &exc);
        if (!g_info.startup_log.empty()) {
            std::lock_guard lock(g_startup_append_mutex);
            (void)files::append(g_info.startup_log, "UNCAUGHT: " + exc + "\n");
        }
    } catch (...) {
    }
}

void report_uncaught_thread(const std::exception_ptr& e) {
    try {
        const std::string exc = exception_text(e);
        get("root").log(Level::Critical, "Uncaught thread exception", &exc);
    } catch (...) {
    }
}

}  // namespace orvan::log
