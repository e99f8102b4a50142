#include "support/recording_os.h"

namespace orvan::testing {

bool RecordingOs::set_app_user_model_id(std::string_view id) {
    record("set_app_user_model_id: " + std::string(id));
    return false;
}

bool RecordingOs::install_fatal_fault_handler(int fd) {
    record("install_fatal_fault_handler: " + std::string(fd >= 0 ? "file" : "stderr"));
    return true;
}

std::vector<std::string> RecordingOs::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void RecordingOs::record(std::string line) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(line));
}

ScopedRecordingOs::ScopedRecordingOs() {
    auto os = std::make_unique<RecordingOs>();
    m_os = os.get();
    m_previous = platform::install_os(std::move(os));
}

ScopedRecordingOs::~ScopedRecordingOs() {
    platform::install_os(std::move(m_previous));
}

}  // namespace orvan::testing
