#pragma once
// Captures the log lines written while it lives (text format), for assertions.

#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

#include "core/logging/log.h"
#include "core/logging/sinks.h"

namespace orvan::testing {

class LogCapture {
public:
    LogCapture() : m_sink(std::make_shared<Sink>()) {
        m_previous = log::root_level();
        log::set_root_level(log::Level::Debug);
        log::add_destination(m_sink);
    }
    ~LogCapture() {
        log::clear_destinations();
        log::set_root_level(m_previous);
    }
    std::string text() const {
        std::lock_guard lock(m_sink->text_mutex);
        return m_sink->text;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        Sink() { set_formatter_(std::make_unique<log::LineFormatter>(log::Format::Text)); }
        void sink_it_(const spdlog::details::log_msg& msg) override {
            spdlog::memory_buf_t buf;
            formatter_->format(msg, buf);
            std::lock_guard lock(text_mutex);
            text.append(buf.data(), buf.size());
        }
        void flush_() override {}
        mutable std::mutex text_mutex;
        std::string text;
    };
    std::shared_ptr<Sink> m_sink;
    log::Level m_previous;
};

}  // namespace orvan::testing
