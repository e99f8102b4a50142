#pragma once
// The test backend of the OS layer: real data (environment, folders, files) but every side
// effect that must never really happen on a test machine is only recorded.

#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/linux_os.h"

namespace orvan::testing {

class RecordingOs : public platform::LinuxOs {
public:
    bool set_app_user_model_id(std::string_view id) override;
    bool install_fatal_fault_handler(int fd) override;

    // "call: argument" lines, in order.
    std::vector<std::string> calls() const;
    void record(std::string line);

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Installs a RecordingOs for the scope and gives it back; restores the previous backend.
class ScopedRecordingOs {
public:
    ScopedRecordingOs();
    ~ScopedRecordingOs();
    RecordingOs& os() { return *m_os; }

private:
    RecordingOs* m_os;
    std::unique_ptr<platform::Os> m_previous;
};

}  // namespace orvan::testing
