#pragma once
// Named loggers over the process-wide destinations (see bootstrap.h). Loggers are cheap
// handles; any thread may log, each destination serialises its own writes.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
}  // namespace spdlog

namespace orvan::log {

enum class Level { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

const char* level_name(Level level);
// "DEBUG", "INFO", "WARNING"/"WARN", "ERROR", "CRITICAL"/"FATAL", any case; no value otherwise.
std::optional<Level> parse_level(std::string_view name);

class Logger {
public:
    explicit Logger(std::string_view name);

    bool enabled(Level level) const;
    // Logs `message`; `exc` is the formatted error that the record carries, if any.
    void log(Level level, std::string_view message, const std::string* exc = nullptr) const;

    template <class... A>
    void debug(fmt::format_string<A...> f, A&&... a) const {
        emit_record(Level::Debug, f, std::forward<A>(a)...);
    }
    template <class... A>
    void info(fmt::format_string<A...> f, A&&... a) const {
        emit_record(Level::Info, f, std::forward<A>(a)...);
    }
    template <class... A>
    void warning(fmt::format_string<A...> f, A&&... a) const {
        emit_record(Level::Warning, f, std::forward<A>(a)...);
    }
    template <class... A>
    void error(fmt::format_string<A...> f, A&&... a) const {
        emit_record(Level::Error, f, std::forward<A>(a)...);
    }
    template <class... A>
    void critical(fmt::format_string<A...> f, A&&... a) const {
        emit_record(Level::Critical, f, std::forward<A>(a)...);
    }
    // ERROR carrying the error being handled (call it inside a catch block).
    template <class... A>
    void exception(fmt::format_string<A...> f, A&&... a) const {
        if (!enabled(Level::Error)) return;
        const std::string exc = current_exception_text();
        log(Level::Error, fmt::format(f, std::forward<A>(a)...), &exc);
    }

    const std::string& name() const { return m_name; }

    static std::string current_exception_text();

private:
    template <class... A>
    void emit_record(Level level, fmt::format_string<A...> f, A&&... a) const {
        if (!enabled(level)) return;
        log(level, fmt::format(f, std::forward<A>(a)...));
    }

    std::string m_name;
    std::shared_ptr<spdlog::logger> m_impl;
};

// The logger of that name (created on first use).
Logger get(std::string_view name);

// Root level: records below it are dropped by every logger.
void set_root_level(Level level);
Level root_level();

// Process-wide destinations shared by all loggers.
void add_destination(std::shared_ptr<spdlog::sinks::sink> sink);
void clear_destinations();
size_t destination_count();

// The calling thread's name in log lines ("MainThread" for the UI thread).
void set_thread_name(std::string name);
const std::string& thread_name();

// The formatted error for an exception: its type and its message, one per line.
std::string exception_text(const std::exception_ptr& e);

// The run id stamped on every record (set once by the bootstrap).
void set_run_id(std::string run_id);
const std::string& run_id();

// A library or runtime warning, routed to the log at WARNING (logger "warnings"): each distinct
// message once per code location.
void warn_once(std::string_view location, std::string_view message);

}  // namespace orvan::log
