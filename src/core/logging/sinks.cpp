#include "core/logging/sinks.h"


#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/logging/log.h"
#include "core/logging/record_context.h"
#include "core/utils/clock.h"
#include "core/utils/json.h"
#include "platform/path_text.h"
#include "platform/process_ids.h"

namespace orvan::log {

namespace fs = std::filesystem;

namespace {

const char* python_level_name(spdlog::level::level_enum l) {
    switch (l) {
        case spdlog::level::trace:
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARNING";
        case spdlog::level::err: return "ERROR";
        case spdlog::level::critical: return "CRITICAL";
        default: return "INFO";
    }
}

void append(spdlog::memory_buf_t& dest, std::string_view s) {
    dest.append(s.data(), s.data() + s.size());
}

std::FILE* open_file(const fs::path& file, const char* mode) {
    std::error_code ec;
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
#ifdef _WIN32
    const std::string m(mode);
    std::FILE* fp = _wfopen(file.c_str(), std::wstring(m.begin(), m.end()).c_str());
#else
    std::FILE* fp = std::fopen(file.c_str(), mode);
#endif
    if (!fp) throw std::runtime_error(platform::path_to_utf8(file) + ": " + std::strerror(errno));
    return fp;
}

}  // namespace

spdlog::level::level_enum to_spdlog_level(int python_level) {
    if (python_level <= 10) return spdlog::level::debug;
    if (python_level <= 20) return spdlog::level::info;
    if (python_level <= 30) return spdlog::level::warn;
    if (python_level <= 40) return spdlog::level::err;
    return spdlog::level::critical;
}

void LineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    const std::string_view logger(msg.logger_name.data(), msg.logger_name.size());
    const std::string* exc = detail::t_current_exc;
    const char* level = python_level_name(msg.level);
    if (m_format == Format::Json) {
        json::Json j = json::Json::object();
        j["ts"] = clock::format_local(msg.time, "%Y-%m-%dT%H:%M:%S");
        j["lvl"] = level;
        j["logger"] = std::string(logger);
        j["msg"] = std::string(text);
        j["process"] = static_cast<long long>(platform::current_process_id());
        j["thread"] = thread_name();
        j["run_id"] = run_id();
        if (exc) j["exc"] = *exc;
        append(dest, json::dumps(j, -1));
        append(dest, "\n");
        return;
    }
    append(dest, clock::log_time(msg.time));
    append(dest, " [");
    append(dest, level);
    append(dest, "] ");
    if (m_format == Format::Text) {
        append(dest, "[");
        append(dest, std::to_string(platform::current_process_id()));
        append(dest, ":");
        append(dest, thread_name());
        append(dest, "] [run:");
        append(dest, run_id());
        append(dest, "] ");
        append(dest, logger);
        append(dest, ": ");
    }
    append(dest, text);
    if (exc) {
        append(dest, "\n");
        append(dest, *exc);
    }
    append(dest, "\n");
}

RotatingFileSink::RotatingFileSink(fs::path file, std::size_t max_bytes, int backup_count, Format f)
    : m_file(std::move(file)), m_max_bytes(max_bytes), m_backup_count(backup_count) {
    set_formatter_(std::make_unique<LineFormatter>(f));
    open();
}

RotatingFileSink::~RotatingFileSink() {
    if (m_fp) std::fclose(m_fp);
}

void RotatingFileSink::open() {
    m_fp = open_file(m_file, "ab");
    std::error_code ec;
    auto size = fs::file_size(m_file, ec);
    m_size = ec ? 0 : static_cast<std::size_t>(size);
}

void RotatingFileSink::rollover() {
    if (m_fp) {
        std::fclose(m_fp);
        m_fp = nullptr;
    }
    std::error_code ec;
    if (m_backup_count > 0) {
        for (int i = m_backup_count - 1; i >= 1; --i) {
            fs::path src = m_file.string() + "." + std::to_string(i);
            fs::path dst = m_file.string() + "." + std::to_string(i + 1);
            if (fs::exists(src, ec)) {
                fs::remove(dst, ec);
                fs::rename(src, dst, ec);
            }
        }
        fs::path first = m_file.string() + ".1";
        fs::remove(first, ec);
        fs::rename(m_file, first, ec);
    } else {
        fs::remove(m_file, ec);
    }
    m_fp = open_file(m_file, "ab");
    m_size = 0;
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    if (m_max_bytes > 0 && m_size > 0 && m_size + buf.size() >= m_max_bytes) rollover();
    if (!m_fp) return;
    std::fwrite(buf.data(), 1, buf.size(), m_fp);
    std::fflush(m_fp);
    m_size += buf.size();
}

void RotatingFileSink::flush_() {
    if (m_fp) std::fflush(m_fp);
}

PlainFileSink::PlainFileSink(const fs::path& file, bool truncate, Format f) {
    set_formatter_(std::make_unique<LineFormatter>(f));
    if (truncate) std::fclose(open_file(file, "wb"));
    // Append mode, so that lines others append to the same file are never overwritten.
    m_fp = open_file(file, "ab");
}

PlainFileSink::~PlainFileSink() {
    if (m_fp) std::fclose(m_fp);
}

void PlainFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::fwrite(buf.data(), 1, buf.size(), m_fp);
    std::fflush(m_fp);
}

void PlainFileSink::flush_() {
    std::fflush(m_fp);
}

StderrSink::StderrSink(Format f) {
    set_formatter_(std::make_unique<LineFormatter>(f));
}

void StderrSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::fwrite(buf.data(), 1, buf.size(), stderr);
    std::fflush(stderr);
}

void StderrSink::flush_() {
    std::fflush(stderr);
}

}  // namespace orvan::log
