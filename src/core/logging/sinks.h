#pragma once
// Log destinations and line formats: the text format, the JSON-lines format, files rolled over
// by size (backups "name.1", "name.2", …) and plain files. Each sink serialises its own writes.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>

namespace orvan::log {

enum class Format {
    Text,    // "time [LEVEL] [pid:thread] [run:id] logger: message"
    Simple,  // "time [LEVEL] message" (the fall-back file)
    Json,    // one JSON object per line
};

class LineFormatter : public spdlog::formatter {
public:
    explicit LineFormatter(Format format) : m_format(format) {}
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override {
        return std::make_unique<LineFormatter>(m_format);
    }

private:
    Format m_format;
};

// Appends to a file; before a record that would make the file reach `max_bytes`, the file
// becomes backup 1, each backup's number goes up by one, and backups past `backup_count`
// are deleted.
class RotatingFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws std::runtime_error when the file cannot be opened.
    RotatingFileSink(std::filesystem::path file, std::size_t max_bytes, int backup_count, Format f);
    ~RotatingFileSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void open();
    void rollover();

    std::filesystem::path m_file;
    std::size_t m_max_bytes;
    int m_backup_count;
    std::FILE* m_fp = nullptr;
    std::size_t m_size = 0;
};

// A plain file, truncated when opened (startup.log) or appended to (the fall-back file).
class PlainFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Throws std::runtime_error when the file cannot be opened.
    PlainFileSink(const std::filesystem::path& file, bool truncate, Format f);
    ~PlainFileSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    std::FILE* m_fp = nullptr;
};

// Standard error in the text format.
class StderrSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit StderrSink(Format f);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
};

spdlog::level::level_enum to_spdlog_level(int python_level);

}  // namespace orvan::log
